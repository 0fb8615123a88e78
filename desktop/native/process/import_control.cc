/*
 * Builds the backend's import arguments and starts or stops an import without blocking the caller.
 * start_import hands the work to a detached thread running run_import_worker; stop_import finds
 * that run through registered_import, marks it stopped and leaves the signalling to another
 * detached thread.
 */
#include "native/process/import_control.h"

#include <thread>

#include "native/process/active_import.h"
#include "native/process/import_run.h"

namespace sorvena {

namespace {

void stop_thread(std::shared_ptr<ActiveImport> record) {
  record->child.with([](std::unique_ptr<plimber::ChildProcess>& child) { terminate_import_child(*child); });
}

}  // namespace

std::optional<std::vector<std::string>> import_arguments(const ImportRequest& request) {
  std::vector<std::string> args;
  if (request.source_mode == "folder") {
    args = {"import",  "--source",          request.source_path, "--dest", request.archive_path,
            "--media", request.media_filter};
    if (request.move_files) args.push_back("--move");
    if (request.convert_heic_to_jpeg) args.insert(args.end(), {"--conversion", "heic_jpeg"});
    // Name and value travel as one argument, unlike the pairs above, so a path that begins with a
    // dash is still read as the value.
    if (!request.backup_path.empty()) args.push_back("--backup=" + request.backup_path);
    return args;
  }
  if (request.source_mode == "iphone" || request.source_mode == "android") {
    args = {request.source_mode + "-import", "--dest", request.archive_path, "--media", request.media_filter};
    if (request.convert_heic_to_jpeg) args.insert(args.end(), {"--conversion", "heic_jpeg"});
    if (request.full_device_check) args.push_back("--full-check");
    if (!request.backup_path.empty()) args.push_back("--backup=" + request.backup_path);
    return args;
  }
  return std::nullopt;
}

void start_import(const ImportRequest& request, EventSink sink, const BackendSettings& settings) {
  // Looked up on the calling thread so that its exception reaches the caller; one escaping the
  // detached thread would end the process.
  std::string root = repo_root(settings);
  // Everything is captured by value because the thread outlives this call and its references.
  std::thread([request, sink = std::move(sink), settings, root] {
    run_import_worker(request, [&] { return backend_base_command(root, settings); }, sink);
  }).detach();
}

void stop_import() {
  std::shared_ptr<ActiveImport> record = registered_import();
  if (!record) return;
  // Set before the signalling thread exists, so the flag is already true when the child ends from
  // the signal.
  record->stopped.store(true);
  std::thread(stop_thread, std::move(record)).detach();
}

}  // namespace sorvena
