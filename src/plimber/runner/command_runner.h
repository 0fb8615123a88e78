// Runs outside programs (device helpers, compilers, system tools) as argument vectors, never
// through a shell. Standard error is merged into standard output through one pipe; output is
// decoded as UTF-8 with invalid bytes replaced by U+FFFD; LF, CR LF and a lone CR all end a line
// and become LF in the collected output. No descriptor of the backend leaks into a child.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/common/host.h"
#include "plimber/common/summary.h"

namespace plimber {

using Command = std::vector<std::string>;

struct CommandResult {
  Command command;
  // The exit status; a child ended by a signal reports minus the signal number (-15, -9).
  int exit_code = 0;
  // Everything the child printed, standard error included, lines ended by LF.
  std::string output;
};

// The program could not be started (missing, not executable): the message names the program.
class CommandStartError : public Error {
 public:
  using Error::Error;
};

// run_text_command's time limit was exceeded; the child has been killed.
class CommandTimeout : public Error {
 public:
  using Error::Error;
};

struct TextCommandOptions {
  std::optional<std::string> cwd;
  // When given, the child's complete environment (replaces the inherited one).
  std::optional<std::map<std::string, std::string>> env;
  std::optional<int> timeout_seconds;
  // Standard error goes to /dev/null instead of into the output (tools whose stdout alone is
  // their answer: the date helper, sips, mdls).
  bool discard_stderr = false;
};

// Starts the command, waits for its end, returns all output. Throws CommandStartError or
// CommandTimeout.
CommandResult run_text_command(const Command& command, const TextCommandOptions& options = {});

}  // namespace plimber
