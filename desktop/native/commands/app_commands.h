// The application's own commands, registered with the dispatcher: app_environment, start_import,
// stop_import, check_source_folder, load_history, list_temp_staging, clear_staging,
// verify_archive, undo_import, file_info, repair_iphone_connection. The operations come in a
// record so tests can put stand-ins in their place; the argument keys and types are checked here,
// before any runs: paths are absolute and free of NUL, and an archive folder is never empty and
// lies where `places` admits it.
#pragma once

#include <functional>
#include <string>

#include "native/archive/archive_places.h"
#include "native/bridge/command_table.h"
#include "native/commands/app_environment.h"
#include "native/history/archive_trust.h"
#include "native/process/import_control.h"

namespace sorvena {

struct ShellOperations {
  std::function<AppEnvironment()> app_environment;
  std::function<void(const ImportRequest&, EventSink)> start_import;
  std::function<void()> stop_import;
  std::function<std::string(const std::string& archive_path)> load_history;
  std::function<Json(const std::string& archive_path)> list_temp_staging;
  std::function<Json(const std::string& archive_path, bool adopt_untracked,
                     const std::function<void(const VerifyProgress&)>& on_progress)>
      verify_archive;
  std::function<Json(const std::string& archive_path, int64_t session_id, bool dry_run)> undo_import;
  std::function<std::string(const std::string& archive_path)> clear_staging;
  std::function<std::string(const std::string& archive_path, const std::string& path)> file_info;
  std::function<std::string()> repair_iphone_connection;
};

// The real operations.
ShellOperations real_shell_operations();

// The seven keys of the "request" argument, each required with its type.
ImportRequest read_import_request(const Arguments& args);

// events: where start_import's runs send "import-log" and "import-finished", and verify_archive
// its "verify-progress" {"done", "total", "line"} (any thread).
void register_app_commands(CommandTable& table, ShellOperations operations, EventSink events,
                           ArchivePlaces places);

}  // namespace sorvena
