#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "plimber/common/text.h"
#include "plimber/runner/child_process.h"
#include "plimber/runner/command_runner.h"
#include "plimber/runner/line_splitter.h"

namespace plimber {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(200);

struct QueueItem {
  enum Kind { line, end } kind = line;
  std::string text;
  bool terminated = true;  // the line had a line end
};

// Shared by the caller and the reader; outlives the call when a reader is left behind.
struct ReaderState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QueueItem> queue;
  bool reader_done = false;
  std::atomic<bool> abandon{false};

  void push(QueueItem item) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(item));
    }
    changed.notify_all();
  }

  std::optional<QueueItem> pop_for(Clock::duration wait) {
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, wait, [&] { return !queue.empty(); })) return std::nullopt;
    QueueItem item = std::move(queue.front());
    queue.pop_front();
    return item;
  }
};

void read_output(std::shared_ptr<ReaderState> state, int fd) {
  LineSplitter splitter;
  char buffer[65536];
  while (!state->abandon.load()) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(kPoll.count()));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (auto& text : splitter.feed(std::string_view(buffer, static_cast<size_t>(n))))
      state->push(QueueItem{QueueItem::line, std::move(text), true});
  }
  ::close(fd);
  if (auto last = splitter.finish()) state->push(QueueItem{QueueItem::line, std::move(*last), false});
  state->push(QueueItem{QueueItem::end, {}, true});
  {
    std::lock_guard lock(state->mutex);
    state->reader_done = true;
  }
  state->changed.notify_all();
}

// Joins the reader within 1 s, else leaves it to end by itself (it owns its descriptor and
// notices the abandon flag within one poll interval).
class Reader {
 public:
  Reader(std::shared_ptr<ReaderState> state, int fd)
      : state_(std::move(state)), thread_(read_output, state_, fd) {}
  ~Reader() { finish(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void finish() {
    if (!thread_.joinable()) return;
    bool done;
    {
      std::unique_lock lock(state_->mutex);
      done = state_->changed.wait_for(lock, std::chrono::seconds(1), [&] { return state_->reader_done; });
    }
    if (done) {
      thread_.join();
    } else {
      state_->abandon = true;
      thread_.detach();
    }
  }

 private:
  std::shared_ptr<ReaderState> state_;
  std::thread thread_;
};

}  // namespace

bool idle_limit_exceeded(Clock::duration silent, int idle_timeout_seconds) {
  return silent > std::chrono::seconds(idle_timeout_seconds);
}

CommandResult run_streaming_command_threaded(const Command& command, const StreamingCommandOptions& options) {
  ChildProcess child(command, SpawnOptions{std::nullopt, options.env});
  auto state = std::make_shared<ReaderState>();
  Reader reader(state, child.release_output());

  std::string output;
  bool output_open = true;
  bool left_behind = false;
  auto last_output = Clock::now();
  auto take_line = [&](const QueueItem& item) {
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
      auto item = state->pop_for(kPoll);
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
      if (item->kind == QueueItem::end) {
        output_open = false;
        if (child.poll()) break;
        continue;
      }
      take_line(*item);
    }
    int exit_code = child.wait();
    if (left_behind) {
      // The reader gives up on the pipe and hands over its unterminated last line.
      state->abandon = true;
      reader.finish();
      while (auto rest = state->pop_for(Clock::duration::zero()))
        if (rest->kind == QueueItem::line) take_line(*rest);
    } else {
      reader.finish();
    }
    return CommandResult{command, exit_code, std::move(output)};
  } catch (...) {
    // A cancel or a failing progress callback: the child must not outlive the call.
    child.signal(SIGKILL);
    child.wait();
    reader.finish();
    throw;
  }
}

}  // namespace plimber
