#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "plimber/runner/child_process.h"
#include "plimber/runner/command_runner.h"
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
  ChildProcess child(command, SpawnOptions{options.cwd, options.env, options.discard_stderr});
  std::optional<Clock::time_point> deadline;
  if (options.timeout_seconds) deadline = Clock::now() + std::chrono::seconds(*options.timeout_seconds);

  std::string bytes;
  char buffer[65536];
  while (true) {
    // Once the child has ended, a whole quiet interval means the rest of its output is read: a
    // process it left behind may hold the pipe open for good. Its time limit no longer applies.
    const bool ended = child.poll();
    int wait_ms = kPollMs;
    if (deadline && !ended) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) time_out(child, command, *options.timeout_seconds);
      wait_ms = static_cast<int>(std::min<long long>(left, kPollMs));
    }
    pollfd p{child.output_fd(), POLLIN, 0};
    int r = ::poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      if (ended) break;
      continue;
    }
    ssize_t n = ::read(child.output_fd(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  child.close_output();
  if (deadline && !child.poll()) {
    double left = std::chrono::duration<double>(*deadline - Clock::now()).count();
    if (!child.wait_for(left > 0 ? left : 0)) time_out(child, command, *options.timeout_seconds);
  }
  return CommandResult{command, child.wait(), normalise_output(bytes)};
}

void stop_process(ChildProcess& child) {
  if (child.poll()) return;
  child.signal(SIGTERM);
  if (child.wait_for(3.0)) return;
  child.signal(SIGKILL);
  child.wait();
}

int subprocess_creation_flags(Os os) { return os == Os::windows ? WINDOWS_CREATE_NO_WINDOW : 0; }

}  // namespace plimber
