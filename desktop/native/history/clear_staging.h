// «Очистить» of the temporary files: the archive's staging folders removed by the backend
// ("clear-staging"), then looked at again, since the backend leaves a folder it cannot remove
// without a word. Refused while an import runs: its download may be in one of them. Runs to
// completion on the calling thread; the caller puts it on the pool.
#pragma once

#include <string>

#include "native/process/backend_command.h"

namespace sorvena {

// "Временные файлы удалены: 2 папки, 1.5 МБ." or "Временных файлов не было." (this archive's
// staging folders only: other archives' are left alone, as the backend leaves them). Throws
// std::runtime_error "Идёт импорт: ..." while one runs, DetailedError with the backend's failure
// (always Russian), or DetailedError "Не удалось удалить часть временных файлов: ..." naming
// what is left. temp_dir: where the staging folders are looked for (the backend's TMPDIR).
std::string clear_temp_staging(const std::string& archive_path, const std::string& temp_dir,
                               const BackendSettings& settings = {});

}  // namespace sorvena
