#include "plimber/runner/text_command.h"

#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "plimber/runner/line_splitter.h"

namespace plimber {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 200;

[[noreturn]] void time_out(ChildProcess& child, const Command& command, int seconds) {
  child.signal(SIGKILL);
  child.wait();
  throw CommandTimeout(fmt::format("Команда не завершилась за {} с: {}", seconds, command_text(command)));
}

}  // namespace

CommandResult run_text_command(const Command& command, const TextCommandOptions& options) {
  ChildProcess child(command, SpawnOptions{.cwd = options.cwd,
                                           .env = options.env,
                                           .error_stream = options.error_stream,
                                           .null_stdin = options.null_stdin,
                                           .new_process_group = options.new_process_group});
  const std::optional<int> timeout_seconds = options.timeout_seconds;
  std::optional<Clock::time_point> deadline;
  if (timeout_seconds) deadline = Clock::now() + std::chrono::seconds(*timeout_seconds);

  // Both pipes are read as the data comes, so a child that fills one never blocks on it.
  std::string bytes[2];
  pollfd pipes[2] = {{child.output_fd(), POLLIN, 0}, {child.error_fd(), POLLIN, 0}};
  auto open_pipes = [&] { return (pipes[0].fd >= 0) + (pipes[1].fd >= 0); };
  char buffer[65536];
  while (open_pipes() > 0) {
    // Once the child has ended, a whole quiet interval means the rest of its output is read: a
    // process it left behind may hold a pipe open for good. Its time limit no longer applies.
    const bool ended = child.poll();
    int wait_ms = kPollMs;
    if (deadline && !ended) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) time_out(child, command, *timeout_seconds);
      wait_ms = static_cast<int>(std::min<long long>(left, kPollMs));
    }
    int r = ::poll(pipes, 2, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      if (ended) break;
      continue;
    }
    if (r < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      ssize_t n = ::read(pipes[i].fd, buffer, sizeof buffer);
      if (n > 0)
        bytes[i].append(buffer, static_cast<size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        pipes[i].fd = -1;  // the end of this stream; the child closes its descriptor
    }
  }
  child.close_output();
  if (deadline && !child.poll()) {
    double left = std::chrono::duration<double>(*deadline - Clock::now()).count();
    if (!child.wait_for(left > 0 ? left : 0)) time_out(child, command, *timeout_seconds);
  }
  const int exit_code = child.wait();
  return CommandResult{command, exit_code, normalise_output(bytes[0]), normalise_output(bytes[1])};
}

}  // namespace plimber
