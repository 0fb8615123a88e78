// Streaming runs: every output line goes to a progress callback as soon as it is complete, and
// the caller's cancel flag stops the child. The callback is always called on the caller's thread,
// in output order; the cancel flag may be raised from any thread and is polled every 0.2 s.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"
#include "plimber/runner/command.h"

namespace plimber {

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

// Starts the command (standard error merged into the output) and hands its lines to `progress`
// as they arrive, polling every 0.2 s. Once the child has ended, one quiet interval ends the run
// even if a process it left behind holds the pipe. Outside Windows the idle limit has no effect.
// Throws CommandStartError, or ImportCancelled after stop_process when the cancel flag is raised
// (the output so far is dropped).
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

}  // namespace plimber
