// ChildProcess on POSIX systems: posix_spawn with file actions, waitpid and kill.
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
#include <utility>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/runner/child_process.h"

extern char** environ;

namespace plimber {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

[[noreturn]] void start_failed(const std::string& program, int error_number) {
  throw CommandStartError(
      fmt::format("Не удалось запустить программу {}: {}", program, os_error_text(error_number)),
      error_number);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns the posix_spawn attribute records and every descriptor opened for one start; the read
// ends are taken out once the child runs.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
  }
};

// The file actions and attributes of one start; 0 or the first failure's error number.
int prepare(SpawnSetup& setup, const SpawnOptions& options) {
  if (!options.null_stdout && ::pipe2(setup.out, O_CLOEXEC) != 0) return errno;
  if (options.error_stream == ErrorStream::separate && ::pipe2(setup.err, O_CLOEXEC) != 0) return errno;
  auto& actions = setup.actions;
  // dup2 clears close-on-exec on the target, so only these three reach the child.
  int rc = 0;
  if (options.null_stdin)
    rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    rc = options.null_stdout
             ? posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)
             : posix_spawn_file_actions_adddup2(&actions, setup.out[1], STDOUT_FILENO);
  }
  if (rc == 0) {
    switch (options.error_stream) {
      case ErrorStream::merged:
        rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        break;
      case ErrorStream::separate:
        rc = posix_spawn_file_actions_adddup2(&actions, setup.err[1], STDERR_FILENO);
        break;
      case ErrorStream::discarded:
        rc = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    }
  }
  // Descriptors opened by libraries without O_CLOEXEC must not reach the helper either.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0 && options.cwd) rc = posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  // Whatever this process ignores or blocks (the backend ignores SIGPIPE), the child starts with
  // the defaults: a helper writing into a closed pipe must still die of it.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, flags);
  return rc;
}

}  // namespace

std::string find_program(const std::string& program, const std::string& path_variable) {
  if (program.find('/') != std::string::npos) return program;
  if (program.empty()) return {};
  size_t begin = 0;
  while (true) {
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

int subprocess_creation_flags(Os os) { return os == Os::windows ? WINDOWS_CREATE_NO_WINDOW : 0; }

ChildProcess::ChildProcess(const Command& command, const SpawnOptions& options) {
  if (command.empty() || command[0].empty()) start_failed("(пустая команда)", ENOENT);

  // Without any PATH, the system's default search path (as execvp would use).
  std::string path_variable = "/bin:/usr/bin";
  if (options.env) {
    auto it = options.env->find("PATH");
    if (it != options.env->end()) path_variable = it->second;
  } else if (const char* p = ::getenv("PATH")) {
    path_variable = p;
  }
  const std::string program = find_program(command[0], path_variable);
  if (program.empty()) start_failed(command[0], ENOENT);

  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_entries;
  std::vector<char*> envp;
  if (options.env) {
    for (const auto& [name, value] : *options.env) env_entries.push_back(name + "=" + value);
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  SpawnSetup setup;
  int rc = prepare(setup, options);
  pid_t pid = -1;
  if (rc == 0)
    rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                     options.env ? envp.data() : environ);
  if (rc != 0) start_failed(command[0], rc);
  pid_ = pid;
  group_leader_ = options.new_process_group;
  std::swap(output_fd_, setup.out[0]);
  std::swap(error_fd_, setup.err[0]);
}

ChildProcess::~ChildProcess() {
  if (!poll()) {
    signal(SIGKILL);
    wait();
  }
  close_output();
  close_fd(error_fd_);
}

int ChildProcess::release_output() { return std::exchange(output_fd_, -1); }

int ChildProcess::release_error() { return std::exchange(error_fd_, -1); }

void ChildProcess::close_output() { close_fd(output_fd_); }

void ChildProcess::take_status(int status) {
  ended_ = true;
  if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code_ = -WTERMSIG(status);
  else
    exit_code_ = -1;
}

// Reaped elsewhere (or never ours): nothing left to wait for.
void ChildProcess::lost(int error_number) {
  ended_ = true;
  exit_code_ = -1;
  wait_error_ = error_number;
}

bool ChildProcess::poll() {
  if (ended_ || pid_ < 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_)
    take_status(status);
  else if (r < 0)
    lost(errno);
  return ended_;
}

int ChildProcess::wait() {
  if (!ended_ && pid_ >= 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid_)
      take_status(status);
    else
      lost(r < 0 ? errno : ECHILD);
  }
  return exit_code_;
}

bool ChildProcess::wait_for(double seconds) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration<double>(seconds);
  while (!poll()) {
    if (clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int ChildProcess::wait_until_ended() const {
  if (pid_ < 0) return 0;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void ChildProcess::signal(int signal_number) {
  if (!ended_ && pid_ > 0) ::kill(pid_, signal_number);
}

void ChildProcess::signal_group(int signal_number) {
  // The group of a leader not yet reaped: its id cannot belong to anyone else meanwhile. A pid of
  // 0 or 1 would reach this process's own group or init's.
  if (!ended_ && group_leader_ && pid_ > 1) ::killpg(pid_, signal_number);
}

}  // namespace plimber
