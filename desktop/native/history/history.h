// The import history (read through the backend) and the unfinished device downloads waiting in
// staging folders (read from disk). Both run to completion on the calling thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "native/process/backend_command.h"

namespace sorvena {

// Runs "plimber-backend history-json --archive <archive_path>" and returns its standard output
// unparsed. Throws std::runtime_error with: "Не удалось найти backend приложения." (no project
// root); "Не удалось прочитать историю: <system error>" (start or wait failed); on a non-zero exit
// or a signal, DetailedError: the backend's standard error whole when it is Russian, else
// "Неверные параметры запуска чтения истории." (status 2) or "Не удалось прочитать историю.",
// the raw text (or the status) as the detail.
std::string load_history(const std::string& archive_path, const BackendSettings& settings = {});

// The staging folders that still hold files, newest first: an array of {"path", "source",
// "files", "size", "modifiedMs"}. Never fails. The temporary directory is read from the
// environment by the rule that fills the backend's host record (TMPDIR, else /var/tmp), so both
// see the same staging folders.
nlohmann::ordered_json list_temp_staging(const std::string& archive_path);
nlohmann::ordered_json list_temp_staging(const std::string& archive_path, const std::string& temp_dir);

}  // namespace sorvena
