// What the runner runs and what it gives back: the argument vector, the result of a finished run
// and the two failures every runner call may throw. Plain values; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "plimber/common/errors.h"

namespace plimber {

// Program path or name first, then the arguments; passed to the system as a vector, never
// through a shell, so nothing is quoted.
using Command = std::vector<std::string>;

struct CommandResult {
  Command command;
  // The exit status; a child ended by a signal reports minus the signal number (-15, -9).
  int exit_code = 0;
  // Everything the child printed, standard error included unless kept apart, lines ended by LF.
  std::string output;
  // Standard error when it was kept apart (ErrorStream::separate), lines ended by LF.
  std::string error_output;
};

// The program could not be started (missing, not executable): the message names the program.
class CommandStartError : public Error {
 public:
  CommandStartError(const std::string& message, int error_number)
      : Error(message), error_number_(error_number) {}
  // The system's error number of the failed start, for callers that word the failure themselves.
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// run_text_command's time limit was exceeded; the child has been killed.
class CommandTimeout : public Error {
 public:
  using Error::Error;
};

// The arguments joined by single spaces, unquoted: how a command is named in texts.
std::string command_text(const Command& command);

}  // namespace plimber
