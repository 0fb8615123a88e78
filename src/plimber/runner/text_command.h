// Collect-all runs: start a program, wait for its end (optionally with a time limit), return
// everything it printed. Runs on the caller's thread.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "plimber/runner/child_process.h"
#include "plimber/runner/command.h"

namespace plimber {

struct TextCommandOptions {
  std::optional<std::string> cwd;
  // When given, the child's complete environment (replaces the inherited one).
  std::optional<std::map<std::string, std::string>> env;
  std::optional<int> timeout_seconds;
  // Merged into the output by default; discarded for tools whose stdout alone is their answer
  // (the date helper, sips, mdls); kept apart in CommandResult::error_output when the caller
  // reads the two streams differently (the shell's history listing).
  ErrorStream error_stream = ErrorStream::merged;
  bool null_stdin = false;
  bool new_process_group = false;
};

// Starts the command, waits for its end, returns all output (what is still in the pipes when the
// child ends; a process it left behind holding a pipe does not keep the call waiting). A bare
// program name is looked up in the PATH of the given environment (else of this process). Throws
// CommandStartError or CommandTimeout (the child is killed with SIGKILL first; its output is
// dropped).
CommandResult run_text_command(const Command& command, const TextCommandOptions& options = {});

}  // namespace plimber
