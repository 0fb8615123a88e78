#include "native/process/import_control.h"

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "native/process/active_import.h"
#include "native/process/child_process.h"
#include "native/process/import_run.h"
#include "native/process/stream_reader.h"
#include "plimber/common/errors.h"

namespace sorvena {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

void emit(const EventSink& sink, const std::string& event, const Json& payload) {
  if (!sink) return;
  try {
    sink(event, payload);
  } catch (...) {
    // A lost event changes nothing about the run.
  }
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// Clears the registration of one record when the run leaves, whichever way.
struct RegistrationScope {
  std::shared_ptr<ActiveImport> record;
  ~RegistrationScope() {
    if (record) clear_active_import(record);
  }
};

void stop_thread(std::shared_ptr<ActiveImport> record) {
  try {
    record->child.with([](ChildState& child) {
      if (child.collected) return;
      terminate_import_child(child);
    });
  } catch (...) {
    // Nothing in here throws; a failure to signal leaves the run to end on its own.
  }
}

}  // namespace

std::optional<std::vector<std::string>> import_arguments(const ImportRequest& request) {
  std::vector<std::string> args;
  if (request.source_mode == "folder") {
    args = {"import",  "--source",          request.source_path, "--dest", request.archive_path,
            "--media", request.media_filter};
    if (request.move_files) args.push_back("--move");
    if (request.convert_heic_to_jpeg) args.insert(args.end(), {"--conversion", "heic_jpeg"});
    return args;
  }
  if (request.source_mode == "iphone" || request.source_mode == "android") {
    args = {request.source_mode + "-import", "--dest", request.archive_path, "--media", request.media_filter};
    if (request.convert_heic_to_jpeg) args.insert(args.end(), {"--conversion", "heic_jpeg"});
    if (request.full_device_check) args.push_back("--full-check");
    return args;
  }
  return std::nullopt;
}

Json run_import_process(const ImportRequest& request, const BackendCommand& base, const EventSink& sink) {
  if (import_registered()) fail("Импорт уже запущен.");

  auto arguments = import_arguments(request);
  if (!arguments) fail("Неизвестный источник импорта.");

  StartedChild started;
  try {
    started = start_child(backend_launch(base, *arguments, ChildStdin::inherit));
  } catch (const std::system_error& error) {
    fail("Не удалось запустить backend импорта: " + plimber::os_error_text(error.code().value()));
  }
  if (started.stdout_fd < 0) fail("Не удалось открыть поток вывода backend.");
  if (started.stderr_fd < 0) fail("Не удалось открыть поток ошибок backend.");

  auto record = std::make_shared<ActiveImport>();
  record->child.with([&](ChildState& child) { child.pid = started.pid; });
  try {
    register_active_import(record);
  } catch (const std::runtime_error&) {
    // Another run got in first: this child must not do anything the page could see.
    record->child.with([&](ChildState& child) {
      ::kill(child.pid, SIGKILL);
      collect_child(child.pid);
      child.collected = true;
    });
    close_fd(started.stdout_fd);
    close_fd(started.stderr_fd);
    throw;
  }
  RegistrationScope scope{record};

  auto queue = std::make_shared<LineQueue>();
  {
    LineQueue::Sender sender(queue);
    spawn_reader(started.stdout_fd, sender, "stdout");
    spawn_reader(started.stderr_fd, sender, "stderr");
  }

  std::vector<std::string> out_lines, err_lines;
  while (auto message = queue->receive()) {
    (message->stream == "stdout" ? out_lines : err_lines).push_back(message->line);
    emit(sink, "import-log", Json{{"stream", message->stream}, {"line", message->line}});
  }

  // Wait for the end without holding the child lock, so a stop can still get it; the child stays
  // uncollected (its pid reserved) until the lock is ours.
  int wait_error = wait_child_ended(started.pid);
  WaitResult waited;
  bool usable = record->child.with([&](ChildState& child) {
    waited = collect_child(child.pid);
    if (waited.error == 0) {
      child.collected = true;
      child.wait_status = waited.status;
    }
  });
  if (!usable) fail("Не удалось дождаться завершения backend.");
  if (waited.error == 0) wait_error = 0;
  if (wait_error != 0 || waited.error != 0) {
    fail("Не удалось дождаться завершения backend: " +
         plimber::os_error_text(waited.error ? waited.error : wait_error));
  }

  bool stopped = record->stopped.load();
  clear_active_import(record);

  Json code = nullptr;
  if (WIFEXITED(waited.status)) code = WEXITSTATUS(waited.status);
  bool success = WIFEXITED(waited.status) && WEXITSTATUS(waited.status) == 0 && !stopped;
  return Json{{"success", success},
              {"code", code},
              {"stdout", join_lines(out_lines)},
              {"stderr", stopped ? std::string("Импорт остановлен пользователем.") : join_lines(err_lines)},
              {"stopped", stopped}};
}

void run_import_worker(const ImportRequest& request, const BackendCommand& base, const EventSink& sink) {
  Json result;
  try {
    result = run_import_process(request, base, sink);
  } catch (const std::exception& error) {
    result = Json{
        {"success", false}, {"code", nullptr}, {"stdout", ""}, {"stderr", error.what()}, {"stopped", false}};
  }
  emit(sink, "import-finished", Json{{"result", result}});
}

void start_import(const ImportRequest& request, EventSink sink, const BackendSettings& settings) {
  std::string root = repo_root(settings);
  std::thread([request, sink = std::move(sink), settings, root] {
    BackendCommand base;
    try {
      base = backend_base_command(root, (std::filesystem::path(root) / "src").string(), settings);
    } catch (const std::exception& error) {
      Json result{{"success", false},
                  {"code", nullptr},
                  {"stdout", ""},
                  {"stderr", error.what()},
                  {"stopped", false}};
      emit(sink, "import-finished", Json{{"result", result}});
      return;
    }
    run_import_worker(request, base, sink);
  }).detach();
}

void stop_import() {
  std::shared_ptr<ActiveImport> record = registered_import();
  if (!record) return;
  record->stopped.store(true);
  std::thread(stop_thread, std::move(record)).detach();
}

}  // namespace sorvena
