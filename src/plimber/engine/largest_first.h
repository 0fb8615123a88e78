// Work on items of very different sizes (hashing a folder's photos and its few long videos), done
// on worker threads that always start the largest item waiting, and handed back in the order the
// items were added. Started in the order they come, a long video found near the end keeps one
// core busy after every other file is done; started first, it runs beside the photos.
//
// add() and take() are called from one thread; take(k) waits for the k-th item added (0, 1, 2,
// ...) and rethrows a failure of its work. Workers start with the first items added, up to
// `threads` or what widen() allows later; an item no worker has begun when it is taken is done by
// take() itself (all of them with 0 threads). Destroying the object lets each worker finish the
// item it is on, drops the rest and joins the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace plimber {

template <class Job, class T>
class LargestFirst {
 public:
  LargestFirst(size_t threads, std::function<T(const Job&)> work) : threads_(threads), work_(std::move(work)) {}
  ~LargestFirst() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  LargestFirst(const LargestFirst&) = delete;
  LargestFirst& operator=(const LargestFirst&) = delete;

  // The next item (numbered from 0 in the order added), weighing `size` (bytes, for a file).
  void add(Job job, int64_t size) {
    {
      std::lock_guard lock(mutex_);
      const size_t k = items_.size();
      items_.emplace_back().job = std::move(job);
      waiting_.push(Waiting{size, k});
    }
    if (workers_.size() < threads_) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to spare: the workers already started, or take(), do the work.
        threads_ = workers_.size();
      }
    }
    wake_workers_.notify_one();
  }

  // Up to `threads` workers from now on (never fewer than already run), started for the items
  // waiting.
  void widen(size_t threads) {
    size_t waiting;
    {
      std::lock_guard lock(mutex_);
      if (threads <= threads_) return;
      threads_ = threads;
      waiting = waiting_.size();
    }
    while (workers_.size() < threads_ && waiting-- > 0) {
      try {
        workers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        threads_ = workers_.size();
      }
    }
  }

  T take(size_t k) {
    std::unique_lock lock(mutex_);
    Item& item = items_[k];
    if (!item.started) {
      // Not begun by a worker (or there are none): done here rather than waited for.
      item.started = true;
      lock.unlock();
      finish(item);
      lock.lock();
    }
    wake_consumer_.wait(lock, [&] { return item.done; });
    // What a taken item held goes now, not with the whole list.
    item.job = Job();
    std::optional<T> value = std::move(item.value);
    item.value.reset();
    if (item.error) std::rethrow_exception(std::exchange(item.error, nullptr));
    return std::move(*value);
  }

 private:
  struct Item {
    Job job;
    bool started = false, done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  struct Waiting {
    int64_t size;
    size_t k;
    // The largest first; of equal ones the earliest added.
    bool operator<(const Waiting& other) const { return size != other.size ? size < other.size : k > other.k; }
  };

  // Outside the lock: the item is this thread's alone until it is marked done.
  void finish(Item& item) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(work_(item.job));
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      item.value = std::move(value);
      item.error = error;
      item.done = true;
    }
    wake_consumer_.notify_one();
  }

  void run() {
    for (;;) {
      Item* item;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          wake_workers_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
          if (closing_) return;
          item = &items_[waiting_.top().k];
          waiting_.pop();
          if (!item->started) break;  // take() may have done it already
        }
        item->started = true;
      }
      finish(*item);
    }
  }

  size_t threads_;
  std::function<T(const Job&)> work_;
  std::mutex mutex_;
  std::condition_variable wake_workers_, wake_consumer_;
  std::deque<Item> items_;  // a deque keeps references stable as items are added
  std::priority_queue<Waiting> waiting_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace plimber
