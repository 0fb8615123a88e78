#include <signal.h>

#include "plimber/common/text.h"
#include "plimber/runner/child_process.h"
#include "plimber/runner/output_readers.h"
#include "plimber/runner/stop_process.h"
#include "plimber/runner/streaming_command.h"

namespace plimber {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(200);

}  // namespace

bool idle_limit_exceeded(Clock::duration silent, int idle_timeout_seconds) {
  return silent > std::chrono::seconds(idle_timeout_seconds);
}

CommandResult run_streaming_command_threaded(const Command& command, const StreamingCommandOptions& options) {
  ChildProcess child(command, SpawnOptions{.env = options.env});
  OutputReaders reader(LineEnds::any);
  reader.start(child.release_output(), OutputStream::output);

  std::string output;
  bool output_open = true;
  bool left_behind = false;
  auto last_output = Clock::now();
  auto take_line = [&](const OutputItem& item) {
    output += item.text;
    if (item.terminated) output += '\n';
    last_output = Clock::now();
    if (options.progress) options.progress(trim_right(item.text));
  };
  try {
    while (true) {
      if (options.cancel_event && options.cancel_event->load()) {
        stop_process(child);
        throw ImportCancelled();
      }
      const bool ended_before = child.poll();
      auto item = reader.next_for(kPoll);
      if (!item) {
        // The child ended before this quiet interval: the reader has had the time to deliver what
        // was left in the pipe, and a process the child left behind may hold it open for good.
        if (ended_before) {
          left_behind = output_open;
          break;
        }
        if (!output_open && child.poll()) break;
        // Only a child still running is stopped for silence.
        if (options.idle_timeout_seconds &&
            idle_limit_exceeded(Clock::now() - last_output, *options.idle_timeout_seconds)) {
          stop_process(child);
          output += IDLE_STOP_LINE;
          output += '\n';
          break;
        }
        continue;
      }
      if (item->kind == OutputItem::end) {
        output_open = false;
        if (child.poll()) break;
        continue;
      }
      if (item->kind == OutputItem::line) take_line(*item);
    }
    int exit_code = child.wait();
    if (left_behind) {
      // The reader gives up on the pipe and hands over its unterminated last line.
      reader.abandon();
      reader.finish(std::chrono::seconds(1));
      while (auto rest = reader.next_for(Clock::duration::zero()))
        if (rest->kind == OutputItem::line) take_line(*rest);
    } else {
      reader.finish(std::chrono::seconds(1));
    }
    return CommandResult{command, exit_code, std::move(output)};
  } catch (...) {
    // A cancel or a failing progress callback: the child must not outlive the call.
    child.signal(SIGKILL);
    child.wait();
    reader.finish(std::chrono::seconds(1));
    throw;
  }
}

}  // namespace plimber
