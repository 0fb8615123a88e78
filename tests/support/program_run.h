// Runs a built program for an end-to-end test and collects what it printed on each stream.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nolika_test {

struct ProgramRun {
  int exit_code = -1;  // minus the signal number when the program was killed
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::optional<std::string> cwd;
  // Variables set (or, with an empty optional, removed) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::string> stdin_text;
  // Run without the two capabilities that let root read and write any file whatever its mode
  // (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a file made unreadable with chmod is
  // unreadable for the program as for any user, from a checkout in a 0700 folder too.
  bool file_modes_hold = false;
};

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The backend from this build, with the given arguments.
ProgramRun run_backend(const std::vector<std::string>& args, const ProgramOptions& options = {});

// The backend from this build started in the background with its standard output dropped; its
// process id (the caller waits for it), or 0 if it could not be started.
int start_backend_quietly(const std::vector<std::string>& args);

}  // namespace nolika_test
