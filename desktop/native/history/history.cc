#include "native/history/history.h"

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

[[noreturn]] void read_failed(int error) {
  throw std::runtime_error("Не удалось прочитать историю: " + plimber::os_error_text(error));
}

// Reads both pipes to their ends at once, so a backend that fills one never blocks on it.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[8192];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      read_failed(errno);
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_failed(errno);
      if (n == 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

std::string load_history(const std::string& archive_path, const BackendSettings& settings) {
  std::string root = repo_root(settings);
  BackendCommand base = backend_base_command(root, (std::filesystem::path(root) / "src").string(), settings);

  StartedChild child;
  try {
    child = start_child(backend_launch(base, {"history-json", "--archive", archive_path}, ChildStdin::null));
  } catch (const std::system_error& error) {
    read_failed(error.code().value());
  }
  std::string out, err;
  try {
    drain(child.stdout_fd, child.stderr_fd, out, err);
  } catch (...) {
    close_fd(child.stdout_fd);
    close_fd(child.stderr_fd);
    collect_child(child.pid);
    throw;
  }
  close_fd(child.stdout_fd);
  close_fd(child.stderr_fd);
  WaitResult waited = collect_child(child.pid);
  if (waited.error != 0) read_failed(waited.error);
  if (WIFEXITED(waited.status) && WEXITSTATUS(waited.status) == 0) return plimber::sanitize_utf8(out);
  throw std::runtime_error(plimber::sanitize_utf8(err));
}

}  // namespace sorvena
