#include "plimber/runner/streaming_command.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "plimber/common/text.h"
#include "plimber/runner/child_process.h"
#include "plimber/runner/line_splitter.h"
#include "plimber/runner/stop_process.h"

namespace plimber {

namespace {

constexpr int kPollMs = 200;

bool cancelled(const StreamingCommandOptions& options) {
  return options.cancel_event && options.cancel_event->load();
}

enum class ReadOutcome { nothing, data, end };

// Waits at most one poll interval for output and reads what is there.
ReadOutcome read_some(int fd, std::string& bytes) {
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, kPollMs);
  if (r <= 0) return ReadOutcome::nothing;
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    bytes.assign(buffer, static_cast<size_t>(n));
    return ReadOutcome::data;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadOutcome::nothing;
  return ReadOutcome::end;
}

}  // namespace

CommandResult run_streaming_command(const Command& command, const StreamingCommandOptions& options) {
  if (options.os == Os::windows) return run_streaming_command_threaded(command, options);

  ChildProcess child(command, SpawnOptions{.env = options.env});
  LineSplitter splitter;
  std::string output;
  bool output_ended = false;
  std::string bytes;

  auto stop_if_cancelled = [&] {
    if (!cancelled(options)) return;
    stop_process(child);
    throw ImportCancelled();
  };

  while (true) {
    stop_if_cancelled();
    bool got_line = false;
    if (!output_ended) {
      switch (read_some(child.output_fd(), bytes)) {
        case ReadOutcome::data:
          for (const auto& line : splitter.feed(bytes)) {
            output += line;
            output += '\n';
            if (options.progress) options.progress(trim_right(line));
            got_line = true;
          }
          break;
        case ReadOutcome::end:
          output_ended = true;
          break;
        case ReadOutcome::nothing:
          break;
      }
    } else {
      // The child closed its output but lives on: keep answering the cancel flag meanwhile.
      child.wait_for(kPollMs / 1000.0);
    }
    if (got_line) continue;
    if (!child.poll()) continue;

    // The child has ended: whatever is left in the pipe is its last output. A background process
    // it left behind may hold the pipe open for good, so one quiet poll interval also ends it.
    bool quiet = false;
    while (!output_ended && !quiet) {
      stop_if_cancelled();
      switch (read_some(child.output_fd(), bytes)) {
        case ReadOutcome::data:
          for (const auto& line : splitter.feed(bytes)) {
            output += line;
            output += '\n';
            if (options.progress) options.progress(line);
          }
          break;
        case ReadOutcome::end:
          output_ended = true;
          break;
        case ReadOutcome::nothing:
          quiet = true;
          break;
      }
    }
    if (auto last = splitter.finish()) {
      output += *last;
      if (options.progress) options.progress(*last);
    }
    break;
  }
  child.close_output();
  return CommandResult{command, child.wait(), std::move(output)};
}

}  // namespace plimber
