#include "native/history/backend_run.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "native/process/child_process.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace {

// Reads both pipes to their ends at once; returns 0 or an errno.
int drain(int out_fd, int err_fd, std::string& out, std::string& err,
          const std::function<void(const std::string&)>& on_line) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  size_t line_start = 0;
  char buffer[8192];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
      if (i != 0 || !on_line) continue;
      for (size_t end; (end = out.find('\n', line_start)) != std::string::npos; line_start = end + 1)
        on_line(plimber::sanitize_utf8(out.substr(line_start, end - line_start)));
    }
  }
  return 0;
}

}  // namespace

BackendRunResult run_backend_to_end(const std::vector<std::string>& arguments,
                                    const std::string& failure_prefix, const BackendSettings& settings,
                                    const std::function<void(const std::string& line)>& on_line) {
  const std::string root = repo_root(settings);
  const BackendCommand base =
      backend_base_command(root, (std::filesystem::path(root) / "src").string(), settings);
  auto failed = [&](int error) { return std::runtime_error(failure_prefix + plimber::os_error_text(error)); };

  StartedChild child;
  try {
    child = start_child(backend_launch(base, arguments, ChildStdin::null));
  } catch (const std::system_error& error) {
    throw failed(error.code().value());
  }
  BackendRunResult result;
  int read_error = 0;
  try {
    read_error = drain(child.stdout_fd, child.stderr_fd, result.out, result.err, on_line);
  } catch (...) {  // the line callback's own failure
    close_fd(child.stdout_fd);
    close_fd(child.stderr_fd);
    collect_child(child.pid);
    throw;
  }
  close_fd(child.stdout_fd);
  close_fd(child.stderr_fd);
  const WaitResult waited = collect_child(child.pid);
  if (read_error != 0) throw failed(read_error);
  if (waited.error != 0) throw failed(waited.error);
  result.exit_code = WIFEXITED(waited.status) ? WEXITSTATUS(waited.status) : -1;
  result.succeeded = result.exit_code == 0;
  result.out = plimber::sanitize_utf8(result.out);
  result.err = plimber::sanitize_utf8(result.err);
  return result;
}

}  // namespace sorvena
