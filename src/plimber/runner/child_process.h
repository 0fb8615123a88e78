// One started child process: the only place in either program where a child is started. The
// child gets an argument vector (no shell), the default disposition of every signal and an empty
// signal mask, and no descriptor of this process beyond 0, 1 and 2. Its standard output goes to a
// pipe that only the parent reads; standard error joins that pipe, goes to a second one, or to
// /dev/null. Standard input is inherited unless asked otherwise.
//
// One thread at a time per object, except wait_until_ended, which only reads the process id and
// may run while another thread signals or collects under the caller's own lock. The destructor
// kills and reaps a child that is still running, so no zombie and no stray helper outlives its
// owner. The implementation is POSIX (child_process_posix.cc); what Windows children get (the
// creation flags) is taken as a value of Os, never compiled in.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "plimber/common/host.h"
#include "plimber/runner/command.h"

namespace plimber {

// Where the child's standard error goes.
enum class ErrorStream {
  merged,     // into the output pipe, interleaved as written
  separate,   // into a pipe of its own (error_fd)
  discarded,  // to /dev/null
};

struct SpawnOptions {
  std::optional<std::string> cwd;
  // The child's complete environment (also the PATH a bare name is looked up in); absent: this
  // process's environment.
  std::optional<std::map<std::string, std::string>> env;
  ErrorStream error_stream = ErrorStream::merged;
  // Standard input from /dev/null instead of this process's.
  bool null_stdin = false;
  // Standard output to /dev/null and no output pipe (output_fd is -1); merged standard error goes
  // there too. For a tool whose exit status and written files are its whole answer.
  bool null_stdout = false;
  // The child leads a new process group whose id is its pid; the programs it starts stay in it
  // unless they leave, so signal_group reaches them too.
  bool new_process_group = false;
};

// The file a bare program name stands for: the first executable regular file named so in the
// PATH entries. Empty entries are skipped: a helper is never picked up from the working folder.
// A name with a "/" is returned as it is. Empty when nothing is found.
std::string find_program(const std::string& program, const std::string& path_variable);

// The process-creation flag that starts a Windows console program without a console window.
inline constexpr int WINDOWS_CREATE_NO_WINDOW = 134217728;

// The creation flags every child gets: WINDOWS_CREATE_NO_WINDOW on Windows, else 0.
int subprocess_creation_flags(Os os);
inline int subprocess_creation_flags(const Host& host) { return subprocess_creation_flags(host.os); }

class ChildProcess {
 public:
  // Starts the command; throws CommandStartError when it cannot start.
  ChildProcess(const Command& command, const SpawnOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The read end of the output pipe (close-on-exec), -1 once released or closed.
  int output_fd() const { return output_fd_; }
  // The read end of the separate error pipe, -1 without one or once released or closed.
  int error_fd() const { return error_fd_; }
  // Hand a read end over to the caller, who then closes it.
  int release_output();
  int release_error();
  void close_output();

  // Whether the child has ended; reaps it when it has. Never blocks.
  bool poll();
  // Waits for the end, without limit, and returns the exit code.
  int wait();
  // Waits at most `seconds` for the end; true when the child has ended.
  bool wait_for(double seconds);
  bool running() { return !poll(); }
  // Exit status, or minus the signal number; only meaningful once ended.
  int exit_code() const { return exit_code_; }
  // The system's error number when collecting the exit failed (the exit code is then -1), else 0.
  int wait_error() const { return wait_error_; }

  // Blocks until the child has ended without reaping it: its pid, and so its process group's id,
  // stays reserved and can still be signalled safely. Returns 0 or the system's error number.
  int wait_until_ended() const;

  // Send a signal to the child, or to its whole process group (only for a child started with
  // new_process_group), if it has not been reaped yet; failures are ignored.
  void signal(int signal_number);
  void signal_group(int signal_number);

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  bool group_leader_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  int wait_error_ = 0;
  void take_status(int status);
  void lost(int error_number);
};

}  // namespace plimber
