// Computes work(0), work(1), ... on a few worker threads, at most `window` items ahead of the
// consumer, and hands the results out strictly in order. The consumer keeps every decision
// (progress lines, stop checks, store lookups) on its own thread in the original order; the
// workers only read files. A failure inside work(i) is rethrown by take(i). Destroying the object
// drops whatever is still pending and joins the workers.
//
// take() must be called with 0, 1, 2, ... from one thread. With threads == 0 take(i) runs
// work(i) itself.
//
// Workers that found the window full sleep until a quarter of it is free again (or all that is
// left may start): waking one per item taken costs the consumer a futex wake, and often its CPU,
// for every file, which on many cores is more than the work itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plimber {

// Readers for checking files already in the archive (verify, undo): as many as asked for, else
// up to 4; on a page cache or an SSD more of them only queue on each other (measured in
// bench/archive_trust).
inline size_t checking_threads(size_t requested) {
  if (requested > 0) return requested;
  const size_t cores = std::thread::hardware_concurrency();
  return cores < 1 ? 1 : cores > 4 ? 4 : cores;
}

template <class T>
class OrderedPrefetch {
 public:
  OrderedPrefetch(size_t count, size_t threads, size_t window, std::function<T(size_t)> work)
      : count_(count),
        window_(window < 1 ? 1 : window),
        wake_room_(window_ / 4 < 1 ? 1 : window_ / 4),
        work_(std::move(work)) {
    if (threads > count) threads = count;
    try {
      for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
    } catch (...) {
      // No destructor runs for a half-made object: the workers already started are joined here.
      stop_workers();
      throw;
    }
  }

  ~OrderedPrefetch() { stop_workers(); }

  OrderedPrefetch(const OrderedPrefetch&) = delete;
  OrderedPrefetch& operator=(const OrderedPrefetch&) = delete;

  // Waits up to `timeout` for item `index` (the next to take) to be done; true when take(index)
  // will not wait. Without workers always true: take() does the work itself.
  bool ready_within(size_t index, std::chrono::milliseconds timeout) {
    if (workers_.empty()) return true;
    std::unique_lock lock(mutex_);
    return wake_consumer_.wait_for(lock, timeout, [&] {
      return taken_ == index && !slots_.empty() && slots_.front().done;
    });
  }

  T take(size_t index) {
    if (workers_.empty()) return work_(index);
    std::unique_lock lock(mutex_);
    wake_consumer_.wait(lock, [&] { return !slots_.empty() && slots_.front().done; });
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    ++taken_;
    const bool wake = idle_ > 0 && room_to_start() >= std::min(wake_room_, count_ - next_) && next_ < count_;
    lock.unlock();
    if (wake) wake_workers_.notify_all();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(*slot.value);
  }

 private:
  struct Slot {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

  void stop_workers() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Items that may start now: within the window and not yet started.
  size_t room_to_start() const { return std::min(taken_ + window_, count_) - next_; }

  void run() {
    for (;;) {
      size_t index;
      Slot* slot;
      {
        std::unique_lock lock(mutex_);
        if (!closing_ && room_to_start() == 0) {
          ++idle_;
          wake_workers_.wait(lock, [&] { return closing_ || room_to_start() > 0; });
          --idle_;
        }
        if (closing_) return;
        index = next_++;
        slots_.emplace_back();
        slot = &slots_.back();
      }
      std::optional<T> value;
      std::exception_ptr error;
      try {
        value.emplace(work_(index));
      } catch (...) {
        error = std::current_exception();
      }
      bool front;
      {
        std::lock_guard lock(mutex_);
        if (value) slot->value.emplace(std::move(*value));
        slot->error = error;
        slot->done = true;
        front = slot == &slots_.front();
      }
      // The consumer waits for the front slot only.
      if (front) wake_consumer_.notify_one();
    }
  }

  const size_t count_, window_, wake_room_;
  std::function<T(size_t)> work_;
  std::mutex mutex_;
  std::condition_variable wake_workers_, wake_consumer_;
  // Slots of indexes taken_ .. next_-1, in order; a deque keeps references stable on push_back.
  std::deque<Slot> slots_;
  size_t next_ = 0, taken_ = 0;
  size_t idle_ = 0;  // workers asleep for want of room
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace plimber
