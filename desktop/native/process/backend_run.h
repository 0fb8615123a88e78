// One plimber-backend run to its end, with its standard output line by line as it comes, for the
// archive check, the undo of an import and the iPhone repair. Standard input is empty; standard error is kept apart;
// both streams are read at once, so a backend that fills one never blocks on it. Runs on the
// calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/process/backend_command.h"
#include "native/process/backend_failure.h"

namespace sorvena {

struct BackendRunResult {
  bool succeeded = false;  // exit status 0
  int exit_code = -1;      // minus the signal number when ended by one
  std::string out;         // lines ended by LF, invalid UTF-8 replaced by U+FFFD
  std::string err;
};

// Runs the backend of the project root with `arguments` after its base command. `on_line` (may
// be empty) gets each completed standard output line, without its line end, as it arrives.
// Throws std::runtime_error: "Не удалось найти backend приложения." (no project root), or
// `failure_prefix` followed by the system error when starting or waiting fails.
BackendRunResult run_backend_to_end(const std::vector<std::string>& arguments,
                                    const std::string& failure_prefix, const BackendSettings& settings = {},
                                    const std::function<void(const std::string& line)>& on_line = {});

// A run whose answer is its standard output, whole: returned on exit status 0. Otherwise throws
// backend_failure() of it (DetailedError, always Russian); start failures as run_backend_to_end.
std::string run_backend_for_output(const std::vector<std::string>& arguments, const std::string& failure_prefix,
                                   const BackendFailureTexts& texts, const BackendSettings& settings = {});

// One progress step of a long backend run: files done and their total, from a line
// "<prefix><done>/<total> ...".
struct CountedProgress {
  int64_t done = 0;
  int64_t total = 0;
  std::string line;
};

// `line` read into its numbers when it starts with `prefix` and a count "i/N"; false otherwise.
bool read_counted_progress(std::string_view prefix, const std::string& line, CountedProgress& progress);

// The failure of a finished run, as backend_failure() words it from the run's standard error.
DetailedError failed_run(const BackendRunResult& run, const BackendFailureTexts& texts);

// A failure the backend reported itself on standard error: "sorvena <command>: ..." first,
// "<Type>: <message>" last.
bool is_backend_failure_report(const std::string& err);

// The message of a failed run's standard error as the page shows it: of a backend's own report,
// the message alone; any other text as it is, without its trailing line ends.
std::string backend_failure_message(const std::string& err);

}  // namespace sorvena
