#include "native/process/import_run.h"

#include <signal.h>

#include <stdexcept>
#include <vector>

#include "native/bridge/json_or_null.h"
#include "native/process/active_import.h"
#include "native/process/backend_failure.h"
#include "plimber/common/errors.h"
#include "plimber/runner/output_lines.h"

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
  ~RegistrationScope() { clear_active_import(record); }
};

std::unique_ptr<plimber::ChildProcess> start_backend(const BackendLaunch& launch) {
  try {
    return std::make_unique<plimber::ChildProcess>(launch.command, launch.options);
  } catch (const plimber::CommandStartError& error) {
    fail("Не удалось запустить backend импорта: " + plimber::os_error_text(error.error_number()));
  }
}

}  // namespace

ImportResult failed_import(const std::string& error_text) {
  ImportResult result;
  result.stderr_text = error_text;
  return result;
}

Json import_result_json(const ImportResult& result) {
  Json json{{"success", result.success},
            {"code", json_or_null(result.code)},
            {"stdout", result.stdout_text},
            {"stderr", result.stderr_text},
            {"stopped", result.stopped}};
  if (!result.detail.empty()) json["detail"] = result.detail;
  return json;
}

ImportResult run_import_process(const ImportRequest& request, const BackendCommand& base,
                                const EventSink& sink) {
  if (import_registered()) fail("Импорт уже запущен.");

  auto arguments = import_arguments(request);
  if (!arguments) fail("Неизвестный источник импорта.");

  BackendLaunch launch = backend_launch(base, *arguments);
  launch.options.error_stream = plimber::ErrorStream::separate;
  // Started with both pipes, or not at all.
  std::unique_ptr<plimber::ChildProcess> started = start_backend(launch);
  // The object stays where it is for the whole run; its collection and signals need the lock.
  plimber::ChildProcess* const child = started.get();

  auto record = std::make_shared<ActiveImport>(std::move(started));
  try {
    register_active_import(record);
  } catch (const std::runtime_error&) {
    // Another run got in first: this child must not do anything the page could see. Its pipes
    // close with the record.
    record->child.with([](std::unique_ptr<plimber::ChildProcess>& backend) {
      backend->signal(SIGKILL);
      backend->wait();
    });
    throw;
  }
  RegistrationScope scope{record};

  int output_fd = -1, error_fd = -1;
  record->child.with([&](std::unique_ptr<plimber::ChildProcess>& backend) {
    output_fd = backend->release_output();
    error_fd = backend->release_error();
  });
  std::vector<std::string> out_lines, err_lines;
  plimber::read_output_lines(
      output_fd, error_fd, plimber::LineEnds::lf, [&](const plimber::OutputLine& line) {
        const bool out = line.stream == plimber::OutputStream::output;
        std::string text = line.read_error
                               ? "Ошибка чтения вывода backend: " + plimber::os_error_text(line.read_error)
                               : line.text;
        (out ? out_lines : err_lines).push_back(text);
        emit(sink, "import-log", Json{{"stream", out ? "stdout" : "stderr"}, {"line", std::move(text)}});
      });

  // Wait for the end without holding the child lock, so a stop can still get it; the child stays
  // uncollected (its pid and group id reserved) until the lock is ours.
  // (A failure here shows again, with its reason, when the exit is collected.)
  child->wait_until_ended();
  int exit_code = 0, collect_error = 0;
  const bool usable = record->child.with([&](std::unique_ptr<plimber::ChildProcess>& backend) {
    exit_code = backend->wait();
    collect_error = backend->wait_error();
  });
  if (!usable) fail("Не удалось дождаться завершения backend.");
  if (collect_error != 0)
    fail("Не удалось дождаться завершения backend: " + plimber::os_error_text(collect_error));

  ImportResult result;
  result.stopped = record->stopped.load();
  clear_active_import(record);
  if (exit_code >= 0) result.code = exit_code;
  result.success = exit_code == 0 && !result.stopped;
  result.stdout_text = join_lines(out_lines);
  result.stderr_text =
      result.stopped ? std::string("Импорт остановлен пользователем.") : join_lines(err_lines);
  // Usage text or a library's English never reaches the page as the failure; the Russian lines
  // of a run that ended with errors stay as they are.
  if (!result.success && !result.stopped &&
      (exit_code == 2 || (!result.stderr_text.empty() && !has_cyrillic(result.stderr_text)))) {
    DetailedError failure = backend_failure(exit_code, result.stderr_text, result.stderr_text,
                                            {"Неверные параметры запуска импорта.", "Импорт завершился с ошибкой."});
    result.stderr_text = failure.what();
    result.detail = failure.detail();
  }
  return result;
}

void run_import_worker(const ImportRequest& request, const std::function<BackendCommand()>& prepare,
                       const EventSink& sink) {
  ImportResult result;
  try {
    result = run_import_process(request, prepare(), sink);
  } catch (const std::exception& error) {
    result = failed_import(error.what());
  }
  emit(sink, "import-finished", Json{{"result", import_result_json(result)}});
}

}  // namespace sorvena
