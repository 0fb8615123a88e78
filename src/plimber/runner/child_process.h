// One started child process whose standard output and standard error share one pipe that only
// the parent reads. The child gets an argument vector (no shell), the default disposition of
// SIGPIPE and an empty signal mask, and no descriptor of the backend beyond 0, 1 and 2.
// Standard input is inherited. One thread at a time per object; the destructor kills and reaps
// a child that is still running, so no zombie and no stray helper outlives its owner.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plimber {

struct SpawnOptions {
  std::optional<std::string> cwd;
  // The child's complete environment; absent: this process's environment.
  std::optional<std::map<std::string, std::string>> env;
  // Standard error to /dev/null instead of into the pipe.
  bool discard_stderr = false;
  // Standard output and error both to /dev/null, and no pipe at all (output_fd() is -1): for a
  // tool whose exit status and written files are its whole answer.
  bool discard_output = false;
};

// The file a bare program name stands for: the first executable regular file named so in the
// PATH entries. Empty entries are skipped: a helper is never picked up from the working folder.
// A name with a "/" is returned as it is. Empty when nothing is found.
std::string find_program(const std::string& program, const std::string& path_variable);

class ChildProcess {
 public:
  // Starts the command; throws CommandStartError when it cannot start.
  ChildProcess(const std::vector<std::string>& command, const SpawnOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The read end of the output pipe (close-on-exec), -1 once released or closed.
  int output_fd() const { return output_fd_; }
  // Hands the read end over to the caller, who then closes it.
  int release_output();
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

  // Sends a signal if the child has not been reaped yet; failures are ignored.
  void signal(int signal_number);

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  bool ended_ = false;
  int exit_code_ = 0;
  void take_status(int status);
};

}  // namespace plimber
