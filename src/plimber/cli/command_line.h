// The backend's entry: stream set-up, the command-line parser with its table of sub-commands,
// and the mapping of failures to exit statuses (0 success, 1 failure, 2 command-line error).
#pragma once

namespace plimber {

// Sets up the standard streams, parses the arguments (program name "sorvena"), runs the
// sub-command and returns the exit status.
int run_backend(int argc, char** argv);

}  // namespace plimber
