// A fixed set of worker threads taking tasks from one queue, for the archive's decoding and
// rendering: a page that asks for a whole year only lengthens the queue, and the main thread
// never waits. Urgent tasks (a viewer preview the user is looking at) go to the front of the
// queue. post() is safe from any thread; the destructor lets running tasks end, drops the
// queued ones and joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvena {

class WorkerPool {
 public:
  // threads: 0 means one per processor.
  explicit WorkerPool(unsigned threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  void post_urgent(std::function<void()> task);
  size_t size() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace sorvena
