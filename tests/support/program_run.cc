/*
 * Starts a program as a child process and gives the test its output and exit code. run_program
 * prepares the environment and the argument pointers, forks, feeds standard input, drains both
 * output streams until they close, and only then collects the exit status. run_backend puts the
 * backend's path in front and goes the same way. start_backend_quietly is separate: it returns at
 * once and leaves the waiting to its caller.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace nolika_test {

namespace {

std::vector<std::string> merged_environment(const ProgramOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Splits at the first '=' so that a value may contain more of them: "A=b=c" gives A the value
    // "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Close-on-exec leaves the program with just the copies made by dup2 on 0, 1 and 2. If it
  // inherited the write end of its own standard input, it would never see the end of that input.
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<std::string> env = merged_environment(options);
  std::vector<char*> envp, args;
  // The pointers refer into the strings of env and argv_copy, so neither vector may change from
  // here until the exec. All of it is built before the fork, leaving the child no memory to
  // allocate.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Setup failures in the child reach the test as exit codes: 126 for the working folder, 125
    // for the capabilities, 127 when the program could not be started.
    if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(126);
    // Dropped from the bounding set, they are not in what the program starts with.
    if (options.file_modes_hold && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      _exit(125);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or the reads below would never reach end
  // of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (options.stdin_text) {
    ssize_t ignored = write(in_pipe[1], options.stdin_text->data(), options.stdin_text->size());
    (void)ignored;
  }
  close(in_pipe[1]);

  ProgramRun run;
  // Both streams are watched together, so a program that fills one pipe is not left blocked while
  // the other is being read.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream stays in the array without waking
        // the loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program that exits with 3 gives 3; one killed by signal 9 gives -9.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

ProgramRun run_backend(const std::vector<std::string>& args, const ProgramOptions& options) {
  std::vector<std::string> argv = {NOLIKA_BACKEND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

int start_backend_quietly(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {NOLIKA_BACKEND_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

}  // namespace nolika_test
