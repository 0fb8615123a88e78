// One import run on its worker thread: start the backend, forward its lines, wait for the end,
// report the result. Split from start_import so tests can give any prepared command.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "native/process/backend_command.h"
#include "native/process/import_control.h"

namespace sorvena {

// The outcome of one run, as the page's ImportResult.
struct ImportResult {
  bool success = false;
  std::optional<int> code;  // the exit status; none when the backend was ended by a signal
  std::string stdout_text;
  std::string stderr_text;  // a failed run's text is always Russian (see backend_failure)
  std::string detail;       // the backend's own words behind a stderr_text the shell wrote
  bool stopped = false;
};

// A run that ended with an error text before it had any output of its own.
ImportResult failed_import(const std::string& error_text);

// {"success", "code", "stdout", "stderr", "stopped"} and "detail" when there is one: the one
// place the record is written.
nlohmann::ordered_json import_result_json(const ImportResult& result);

// The result of a run, or throws std::runtime_error with the run's error text. The registration
// is always empty again when this returns or throws.
ImportResult run_import_process(const ImportRequest& request, const BackendCommand& base,
                                const EventSink& sink);

// The body of the worker thread: prepare the backend command, run, then send exactly one
// "import-finished". A failure to prepare ends the run like any other error.
void run_import_worker(const ImportRequest& request, const std::function<BackendCommand()>& prepare,
                       const EventSink& sink);

}  // namespace sorvena
