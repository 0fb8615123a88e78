// Starting a child as an argument vector (never through a shell) in a process group of its own,
// with its standard output and error on pipes, and collecting its exit. Every descriptor this
// process opens for a child is close-on-exec, so concurrent runs never leak pipes into each other.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvena {

enum class ChildStdin { inherit, null };
enum class ChildOutput { pipe, null };

struct ChildSpec {
  std::string program;                                    // a path, or a name looked up on PATH
  std::vector<std::string> argv;                          // argv[0] included
  std::string cwd;                                        // empty: the current folder
  std::optional<std::map<std::string, std::string>> env;  // empty: this process's environment
  ChildStdin in = ChildStdin::inherit;
  ChildOutput out = ChildOutput::pipe;
  ChildOutput err = ChildOutput::pipe;
  bool new_process_group = true;  // the child leads a group whose id is its pid
};

struct StartedChild {
  pid_t pid = -1;
  int stdout_fd = -1;  // read ends, or -1
  int stderr_fd = -1;
};

// Starts the child. Throws std::system_error with the errno of the failure (exec errors included).
StartedChild start_child(const ChildSpec& launch);

// Blocks until the child has ended, without collecting it: its pid stays reserved (a zombie), so
// it can still be signalled safely. Returns 0 or an errno.
int wait_child_ended(pid_t pid);

// Collects the child's exit; the raw wait status, or an errno as the error.
struct WaitResult {
  int status = 0;
  int error = 0;
};
WaitResult collect_child(pid_t pid);

// Closes a descriptor if it is open; ignores failures.
void close_fd(int fd);

}  // namespace sorvena
