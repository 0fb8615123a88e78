/*
 * Starts one helper program with posix_spawn, optionally with a pipe for its output, and follows
 * it to its end. The constructor resolves the program, lays out arguments, environment,
 * descriptors and signals, then spawns; pid_ and output_fd_ are filled in only after success. From
 * then on poll and wait share ended_ and exit_code_: whichever first learns of the end records it,
 * and later calls answer from that record. It also guards signal, since the pid of a reaped child
 * may pass to another process.
 */
#include "plimber/runner/child_process.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "plimber/common/errors.h"
#include "plimber/runner/command_runner.h"

extern char** environ;

namespace plimber {

namespace {

// Folders usually carry execute permission too, so access alone would accept a folder named like
// the program.
bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void start_failed(const std::string& program, int error_number) {
  throw CommandStartError(
      fmt::format("Не удалось запустить программу {}: {}", program, os_error_text(error_number)));
}

// Owns the posix_spawn attribute records for the length of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::string find_program(const std::string& program, const std::string& path_variable) {
  if (program.find('/') != std::string::npos) return program;
  if (program.empty()) return {};
  size_t begin = 0;
  while (true) {
    // For "/usr/bin::/bin" the colons are at 8 and 9: the passes see "/usr/bin", an empty entry
    // that is skipped, then "/bin", where end is npos and the loop stops.
    size_t end = path_variable.find(':', begin);
    std::string dir = path_variable.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const SpawnOptions& options) {
  if (command.empty() || command[0].empty()) start_failed("(пустая команда)", ENOENT);

  // Without any PATH, the system's default search path (as execvp would use).
  std::string path_variable = "/bin:/usr/bin";
  // A given environment without PATH keeps the default above; this process's own PATH is not
  // consulted then.
  if (options.env) {
    auto it = options.env->find("PATH");
    if (it != options.env->end()) path_variable = it->second;
  } else if (const char* p = ::getenv("PATH")) {
    path_variable = p;
  }
  const std::string program = find_program(command[0], path_variable);
  if (program.empty()) start_failed(command[0], ENOENT);

  // The pointers borrow from command, which outlives the spawn. argv[0] stays as the caller wrote
  // it, while the resolved path goes to posix_spawn separately.
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_entries;
  std::vector<char*> envp;
  if (options.env) {
    for (const auto& [name, value] : *options.env) env_entries.push_back(name + "=" + value);
    // A second loop, because growing env_entries can move its strings and would leave earlier
    // pointers dangling.
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  int fds[2] = {-1, -1};
  if (!options.discard_output && ::pipe2(fds, O_CLOEXEC) != 0) start_failed(command[0], errno);

  SpawnSetup setup;
  int rc = 0;
  if (options.discard_output) {
    rc = posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Actions run in the order added, so standard error copies a standard output that already
    // points at /dev/null.
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    rc = posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
    if (rc == 0) {
      rc = options.discard_stderr
               ? posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0)
               : posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDERR_FILENO);
    }
  }
  // Descriptors opened by libraries without O_CLOEXEC must not reach the helper either.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // The folder changes before the exec, so a program given as a relative path with a "/" is
  // resolved from cwd.
  if (rc == 0 && options.cwd) rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd->c_str());

  // The backend ignores SIGPIPE; a helper writing into a closed pipe must still die of it.
  sigset_t defaults, empty_mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty_mask);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &empty_mask);
  if (rc == 0)
    rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  if (rc == 0)
    rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                     options.env ? envp.data() : environ);
  // The child has its own copy of the write end. Left open here, it would keep a reader of the
  // pipe from ever seeing end of file.
  if (fds[1] >= 0) ::close(fds[1]);
  if (rc != 0) {
    if (fds[0] >= 0) ::close(fds[0]);
    start_failed(command[0], rc);
  }
  pid_ = pid;
  output_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (!poll()) {
    signal(SIGKILL);
    wait();
  }
  close_output();
}

int ChildProcess::release_output() {
  int fd = output_fd_;
  output_fd_ = -1;
  return fd;
}

void ChildProcess::close_output() {
  if (output_fd_ >= 0) ::close(output_fd_);
  output_fd_ = -1;
}

// Exit status 3 becomes 3 and death by SIGTERM (15) becomes -15, so the sign tells the two apart.
void ChildProcess::take_status(int status) {
  ended_ = true;
  if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code_ = -WTERMSIG(status);
  else
    exit_code_ = -1;
}

bool ChildProcess::poll() {
  if (ended_ || pid_ < 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // waitpid gives 0 while the child still runs; then neither branch applies and ended_ stays
  // false.
  if (r == pid_) {
    take_status(status);
  } else if (r < 0) {
    // Reaped elsewhere (or never ours): nothing left to wait for.
    ended_ = true;
    exit_code_ = -1;
  }
  return ended_;
}

int ChildProcess::wait() {
  if (!ended_ && pid_ >= 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
      take_status(status);
    } else {
      ended_ = true;
      exit_code_ = -1;
    }
  }
  return exit_code_;
}

bool ChildProcess::wait_for(double seconds) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration<double>(seconds);
  // The child is checked before the clock, so zero seconds still gives one check. The 5 ms sleep
  // can carry the return slightly past the deadline.
  while (!poll()) {
    if (clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::signal(int signal_number) {
  // kill takes 0 as the caller's own process group and -1 as every process it may signal, so only
  // a positive pid passes.
  if (!ended_ && pid_ > 0) ::kill(pid_, signal_number);
}

}  // namespace plimber
