/*
 * Starts a child through posix_spawn and collects its exit. start_child gathers descriptors, file
 * actions and attributes in a SpawnState, whose destructor releases them on every way out, and
 * hands the caller the pid and the read ends of the pipes. The caller then owns those descriptors
 * and the duty to call collect_child, with wait_child_ended as an optional step before it.
 */
#include "native/process/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace sorvena {

namespace {

// Owns the spawn attribute objects and the parent's ends of the pipes until start succeeds.
struct SpawnState {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int null_fd = -1;

  SpawnState() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnState() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies; the parent keeps only the read ends it hands out.
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(null_fd);
    // After a successful start these are already -1 and nothing happens; they are open here only
    // when an exception leaves start_child.
    close_fd(out[0]);
    close_fd(err[0]);
  }
};

// The posix_spawn family returns its error number instead of setting errno, so the return code
// itself goes into the exception.
void check(int rc) {
  if (rc != 0) throw std::system_error(rc, std::system_category());
}

void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category());
}

}  // namespace

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

StartedChild start_child(const ChildSpec& launch) {
  SpawnState state;
  bool need_null =
      launch.in == ChildStdin::null || launch.out == ChildOutput::null || launch.err == ChildOutput::null;
  if (need_null) {
    // One descriptor opened for both directions serves as the child's empty input and as the sink
    // for discarded output.
    state.null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (state.null_fd < 0) throw std::system_error(errno, std::system_category());
  }
  if (launch.out == ChildOutput::pipe) make_pipe(state.out);
  if (launch.err == ChildOutput::pipe) make_pipe(state.err);

  // dup2 clears close-on-exec on the target, so only these three reach the child.
  if (launch.in == ChildStdin::null) check(posix_spawn_file_actions_adddup2(&state.actions, state.null_fd, 0));
  check(posix_spawn_file_actions_adddup2(&state.actions,
                                         launch.out == ChildOutput::pipe ? state.out[1] : state.null_fd, 1));
  check(posix_spawn_file_actions_adddup2(&state.actions,
                                         launch.err == ChildOutput::pipe ? state.err[1] : state.null_fd, 2));
  if (!launch.cwd.empty()) check(posix_spawn_file_actions_addchdir_np(&state.actions, launch.cwd.c_str()));

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (launch.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid, so a signal to that group reaches
    // the child's helpers but not this process.
    check(posix_spawnattr_setpgroup(&state.attr, 0));
  }
  // The child starts with default signal handling and nothing blocked, whatever this process set.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  check(posix_spawnattr_setsigmask(&state.attr, &empty));
  check(posix_spawnattr_setsigdefault(&state.attr, &all));
  check(posix_spawnattr_setflags(&state.attr, flags));

  std::vector<char*> argv;
  for (const auto& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  std::vector<char*> envp;
  char** env_ptr = environ;
  if (launch.env) {
    // All strings are built before pointers to them are taken below; growing env_text later could
    // move them and leave envp dangling.
    for (const auto& [name, value] : *launch.env) env_text.push_back(name + "=" + value);
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    env_ptr = envp.data();
  }

  pid_t pid = -1;
  // Only a bare name is searched on PATH; "bin/tool" contains a slash and is used as a path.
  bool search = launch.program.find('/') == std::string::npos;
  int rc = search
               ? posix_spawnp(&pid, launch.program.c_str(), &state.actions, &state.attr, argv.data(), env_ptr)
               : posix_spawn(&pid, launch.program.c_str(), &state.actions, &state.attr, argv.data(), env_ptr);
  check(rc);

  StartedChild child;
  child.pid = pid;
  child.stdout_fd = state.out[0];
  child.stderr_fd = state.err[0];
  // Ownership passes to the caller here; without this the destructor would close the descriptors
  // just returned.
  state.out[0] = state.err[0] = -1;
  return child;
}

int wait_child_ended(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the exit status in place for collect_child, and a wait interrupted by a signal
  // (EINTR) is simply repeated.
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

WaitResult collect_child(pid_t pid) {
  WaitResult result;
  while (waitpid(pid, &result.status, 0) < 0) {
    if (errno != EINTR) {
      result.error = errno;
      break;
    }
  }
  return result;
}

}  // namespace sorvena
