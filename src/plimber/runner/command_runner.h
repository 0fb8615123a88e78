// Runs outside programs (device helpers, compilers, system tools) as argument vectors, never
// through a shell. Standard error is merged into standard output through one pipe; output is
// decoded as UTF-8 with invalid bytes replaced by U+FFFD; LF, CR LF and a lone CR all end a line
// and become LF in the collected output. No descriptor of the backend leaks into a child.
//
// Every call owns its child from start to return: on every way out (result, failure, cancel)
// the child has ended. Everything runs on the caller's thread, except the reader thread of
// run_streaming_command_threaded; the progress callback is always called on the caller's thread,
// in output order. The cancel flag may be raised from any thread; it is polled every 0.2 s.
#pragma once

#include <atomic>
#include <chrono>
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

// Starts the command, waits for its end, returns all output (what is still in the pipe when the
// child ends; a process it left behind holding the pipe does not keep the call waiting). A bare
// program name is looked up in the PATH of the given environment (else of this process). Throws
// CommandStartError or CommandTimeout (the child is killed with SIGKILL first; its output is
// dropped).
CommandResult run_text_command(const Command& command, const TextCommandOptions& options = {});

// The process-creation flag that starts a Windows console program without a console window.
inline constexpr int WINDOWS_CREATE_NO_WINDOW = 134217728;
// Idle limits the Windows device imports pass to the streaming runner.
inline constexpr int WINDOWS_IPHONE_IDLE_TIMEOUT_SECONDS = 120;
inline constexpr int WINDOWS_ANDROID_IDLE_TIMEOUT_SECONDS = 120;
// Appended to the output of a child stopped for silence (it also serves Android phones).
inline constexpr const char* IDLE_STOP_LINE =
    "ERROR: iPhone stopped responding. Reconnect the phone, unlock it, and start import again.";

struct StreamingCommandOptions {
  // Gets every line as soon as it is complete, trailing white space removed.
  ProgressCallback progress;
  // Owned by the caller and only read here; raising it stops the child (ImportCancelled).
  const std::atomic<bool>* cancel_event = nullptr;
  // Seconds without output after which the threaded runner stops the child.
  std::optional<int> idle_timeout_seconds;
  // Whose rules apply: on Windows run_streaming_command delegates to the threaded runner.
  Os os = current_host().os;
  // When given, the child's complete environment (also the PATH for finding the program).
  std::optional<std::map<std::string, std::string>> env;
};

// Starts the command and hands its lines to `progress` as they arrive, polling every 0.2 s.
// Once the child has ended, one quiet interval ends the run even if a process it left behind holds
// the pipe. Outside Windows the idle limit has no effect. Throws CommandStartError, or ImportCancelled
// after stop_process when the cancel flag is raised (the output so far is dropped).
CommandResult run_streaming_command(const Command& command, const StreamingCommandOptions& options = {});

// The same with a reader thread feeding a queue, and the idle limit: a child silent for more than
// idle_timeout_seconds is stopped, and IDLE_STOP_LINE plus LF is appended to the output (not
// passed to `progress`); the result then carries the stopped child's exit code. After the child
// has ended the reader gets 1 s to finish; a reader still blocked then is left to end by itself.
// An ended child's run ends after one quiet interval as above; an ended child is not stopped for
// silence.
CommandResult run_streaming_command_threaded(const Command& command,
                                             const StreamingCommandOptions& options = {});

// Whether a child silent for `silent` has passed an idle limit (strictly more than the limit).
bool idle_limit_exceeded(std::chrono::steady_clock::duration silent, int idle_timeout_seconds);

class ChildProcess;
// Asks the child to end (SIGTERM), gives it 3 s, then kills it (SIGKILL) and waits without limit.
// POSIX children then report -15 or -9.
void stop_process(ChildProcess& child);

// The creation flags every child gets: WINDOWS_CREATE_NO_WINDOW on Windows, else 0.
int subprocess_creation_flags(Os os);
inline int subprocess_creation_flags(const Host& host) { return subprocess_creation_flags(host.os); }

// The arguments joined by single spaces, unquoted: how a command is named in texts.
std::string command_text(const Command& command);

// A failed run as the user sees it: message, "Код: " exit code, "Команда: " the arguments joined
// by spaces, then an empty line and the trimmed output when there is any.
std::string command_error(const std::string& message, const Command& command, const CommandResult& result);

// The five counter lines of an import (the ignored counter is not shown), no final line end.
std::string summary_text(const ImportSummary& summary);

}  // namespace plimber
