// The archive check and the undo of one import, read through the backend ("verify" and "undo"
// with --json). Both run to completion on the calling thread; the caller puts them on the pool.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "native/process/backend_command.h"
#include "native/process/backend_run.h"

namespace sorvena {

// The findings the page is given at most; the counts always cover all of them.
inline constexpr int64_t kVerifyFindingsShown = 1000;

// One progress step of the check: files done and their total, from "Проверяю архив: i/N ...".
using VerifyProgress = CountedProgress;

// "plimber-backend verify --archive <archive_path> --json --limit 1000 [--adopt-untracked]": the
// result object {"checked", "intact", "changed", "missing", "untracked", "adopted", "found_moved",
// "findings": [{"kind", "path", "detail"}], "more"}, findings or not. `on_progress` gets each
// progress line.
// Throws std::runtime_error: the backend's standard error when it failed without a result, or
// "Не удалось проверить архив: <system error>" when it could not be run.
nlohmann::ordered_json verify_archive(const std::string& archive_path, bool adopt_untracked,
                                      const std::function<void(const VerifyProgress&)>& on_progress,
                                      const BackendSettings& settings = {});

// "plimber-backend undo --archive <archive_path> --session <id> --json [--dry-run]": the result
// object {"session_id", "dry_run", "moved", "already_undone", "removed", "restored", "kept",
// "missing", "kept_files": [{"path", "source_path", "reason"}]}. Throws std::runtime_error: the
// backend's failure message (a phone import, an unknown session), or "Не удалось отменить импорт:
// <system error>" when it could not be run.
nlohmann::ordered_json undo_import(const std::string& archive_path, int64_t session_id, bool dry_run,
                                   const BackendSettings& settings = {});

// "Проверяю архив: 12/40 файлов, ..." read into its numbers; false for any other line.
bool read_verify_progress(const std::string& line, VerifyProgress& progress);

}  // namespace sorvena
