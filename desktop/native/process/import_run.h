// One import run on its worker thread: start the backend, forward its lines, wait for the end,
// report the result. Split from start_import so tests can give any prepared command.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "native/process/backend_command.h"
#include "native/process/import_control.h"

namespace sorvena {

// The ImportResult of a run, or throws std::runtime_error with the run's error text. The
// registration is always empty again when this returns or throws.
nlohmann::ordered_json run_import_process(const ImportRequest& request, const BackendCommand& base,
                                          const EventSink& sink);

// The body of the worker thread: the run, then exactly one "import-finished".
void run_import_worker(const ImportRequest& request, const BackendCommand& base, const EventSink& sink);

}  // namespace sorvena
