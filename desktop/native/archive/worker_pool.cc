/*
 * Runs posted tasks on threads that all loop in work() and share the queue and the stop flag under
 * mutex_. A post wakes one thread; the destructor wakes them all and joins.
 */
#include "native/archive/worker_pool.h"

namespace sorvena {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::post_urgent(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Of several waiting urgent tasks, the newest is therefore taken first.
    queue_.push_front(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so others can post and take tasks meanwhile. A task must not
    // throw: an exception leaving the thread's function ends the program.
    task();
  }
}

}  // namespace sorvena
