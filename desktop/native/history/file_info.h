// What the journal knows of one archive file, read through the backend ("file-info ... --json").
// Runs to completion on the calling thread; the caller puts it on the pool.
#pragma once

#include <string>

#include "native/process/backend_command.h"

namespace sorvena {

// "plimber-backend file-info --archive <archive_path> --path <path> --json": its standard output,
// unparsed (one JSON line: null, or the file's record). Throws like load_history, the texts
// saying "сведения о файле".
std::string file_info(const std::string& archive_path, const std::string& path,
                      const BackendSettings& settings = {});

}  // namespace sorvena
