// Imports run in a plimber-backend child process, at most one at a time in this process.
// start_import and stop_import return at once (they only start threads); every line the backend
// prints becomes an "import-log" event and every accepted start ends with exactly one
// "import-finished". Events come from worker threads: the sink must be callable from any thread
// (the shell hands them to the main loop).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "native/process/backend_command.h"

namespace sorvena {

// The page's "request" argument of start_import, already checked by the caller.
struct ImportRequest {
  std::string source_mode;            // "sourceMode": "folder", "iphone" or "android"
  std::string source_path;            // "sourcePath"
  std::string archive_path;           // "archivePath"
  std::string media_filter;           // "mediaFilter"
  bool move_files = false;            // "moveFiles"
  bool convert_heic_to_jpeg = false;  // "convertHeicToJpeg"
  bool full_device_check = false;     // "fullDeviceCheck"
  std::string backup_path;            // "backupPath", optional: also into this backup archive
};

// event is "import-log" (payload {"stream", "line"}) or "import-finished" (payload {"result":
// {"success", "code", "stdout", "stderr", "stopped"}}).
using EventSink = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

// Finds the project root here (throws std::runtime_error "Не удалось найти backend приложения."
// without any event), then runs the import on a detached worker thread.
void start_import(const ImportRequest& request, EventSink sink, const BackendSettings& settings = {});

// Asks the running import, if any, to stop: SIGTERM to the backend's process group, SIGKILL to
// the backend. Throws std::runtime_error "Не удалось получить состояние импорта." when the
// registration is unusable; does nothing when no import runs.
void stop_import();

// The backend arguments for a request after the leading ones, or nothing for an unknown
// "sourceMode".
std::optional<std::vector<std::string>> import_arguments(const ImportRequest& request);

}  // namespace sorvena
