/*
 * Each reader thread polls its descriptor, cuts the bytes into lines with a LineSplitter and
 * pushes them to a queue that the consumer empties through next or next_for. One mutex guards the
 * queue and the count of running readers, and a change to either wakes the condition variable; the
 * abandon flag is atomic and read without the lock.
 */
#include "plimber/runner/output_readers.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

namespace plimber {

using Clock = std::chrono::steady_clock;

namespace {
constexpr int kPollMs = 200;
}  // namespace

struct OutputReaders::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<OutputItem> queue;
  int running = 0;  // readers not yet ended
  std::atomic<bool> abandon{false};

  void push(OutputItem item) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(item));
    }
    changed.notify_all();
  }

  void reader_ended() {
    {
      std::lock_guard lock(mutex);
      --running;
    }
    changed.notify_all();
  }
};

namespace {

// The body of one reader thread.
void read_stream(const std::shared_ptr<OutputReaders::Shared>& shared, int fd, OutputStream stream,
                 LineEnds ends) {
  LineSplitter splitter(ends);
  char buffer[65536];
  int error = 0;
  while (!shared->abandon.load()) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, kPollMs);
    if (r < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    // A timeout (0) or an interrupted poll goes back to the loop's head, so the abandon flag is
    // looked at again after at most 200 ms of silence.
    if (r <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) error = errno;
    // Zero bytes is the normal end: error stays 0 and no read_error item is queued.
    if (n <= 0) break;
    for (auto& text : splitter.feed(std::string_view(buffer, static_cast<size_t>(n))))
      shared->push(OutputItem{OutputItem::line, stream, std::move(text), true, 0});
  }
  ::close(fd);
  // What arrived before a failure is still a line of its own.
  if (auto last = splitter.finish())
    shared->push(OutputItem{OutputItem::line, stream, std::move(*last), false, 0});
  if (error) shared->push(OutputItem{OutputItem::read_error, stream, {}, true, error});
  // Queued before the count drops, so next() cannot find zero readers while this marker is still
  // to come.
  shared->push(OutputItem{OutputItem::end, stream, {}, true, 0});
  shared->reader_ended();
}

}  // namespace

OutputReaders::OutputReaders(LineEnds ends) : ends_(ends), shared_(std::make_shared<Shared>()) {}

OutputReaders::~OutputReaders() { finish(std::chrono::seconds(1)); }

void OutputReaders::start(int fd, OutputStream stream) {
  {
    std::lock_guard lock(shared_->mutex);
    // Counted here and not in the thread: a next() right after start could otherwise see an empty
    // queue with no reader and report the end too early.
    ++shared_->running;
  }
  try {
    // std::thread keeps its own copy of shared_, so the reference read_stream takes stays valid
    // after this object is gone.
    threads_.emplace_back(read_stream, shared_, fd, stream, ends_);
  } catch (...) {
    ::close(fd);
    shared_->reader_ended();
    throw;
  }
}

std::optional<OutputItem> OutputReaders::next_for(Clock::duration wait) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->changed.wait_for(lock, wait, [&] { return !shared_->queue.empty(); })) return std::nullopt;
  OutputItem item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return item;
}

std::optional<OutputItem> OutputReaders::next() {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return !shared_->queue.empty() || shared_->running == 0; });
  // The wait also ends when no reader runs, so items still queued are handed out first.
  if (shared_->queue.empty()) return std::nullopt;
  OutputItem item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return item;
}

void OutputReaders::abandon() { shared_->abandon = true; }

void OutputReaders::finish(Clock::duration wait) {
  // True for the destructor after an explicit finish, which has cleared the threads.
  if (threads_.empty()) return;
  bool ended;
  {
    std::unique_lock lock(shared_->mutex);
    ended = shared_->changed.wait_for(lock, wait, [&] { return shared_->running == 0; });
  }
  if (!ended) abandon();
  for (auto& thread : threads_) {
    if (ended)
      thread.join();
    else
      thread.detach();
  }
  threads_.clear();
}

}  // namespace plimber
