// The second copy through the backend: bringing a backup archive up to date ("backup --to"),
// taking missing or damaged files back ("repair --from") and the receipt of one import ("receipt
// --json"). Each runs to completion on the calling thread; the caller puts it on the pool.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "native/process/backend_command.h"
#include "native/process/backend_run.h"

namespace sorvena {

// One progress step of a backup: files done and their total, from "Резервная копия: i/N ...".
using BackupProgress = CountedProgress;

// "Резервная копия: 12/40 файлов, ..." read into its numbers; false for any other line.
bool read_backup_progress(const std::string& line, BackupProgress& progress);

// "backup --archive A --to B": {"complete": exit status 0, "summary": the closing text block}.
// A run that copied what it could but not everything (status 1) is an answer, not a failure.
// Throws std::runtime_error (DetailedError) when it could not run or failed before copying
// (the backup missing: "Резервная копия недоступна: …").
nlohmann::ordered_json update_backup(const std::string& archive_path, const std::string& backup_path,
                                     const std::function<void(const BackupProgress&)>& on_progress,
                                     const BackendSettings& settings = {});

// "repair --archive A --from F": {"complete", "summary", "restored": [paths], "notFound": [paths]}.
nlohmann::ordered_json repair_archive(const std::string& archive_path, const std::string& from_path,
                                      const BackendSettings& settings = {});

// "receipt --archive A --session N --json": the receipt's JSON line, unparsed (status 0 or 1
// both answer). Throws as update_backup.
std::string load_receipt(const std::string& archive_path, int64_t session_id, const BackendSettings& settings = {});

}  // namespace sorvena
