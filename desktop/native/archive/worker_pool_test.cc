/*
 * Checks how a pool with one thread orders its jobs: an urgent job goes ahead of those still
 * queued, while the one already running keeps the thread.
 */
#include "native/archive/worker_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace sorvena {
namespace {

TEST(WorkerPoolTest, UrgentWorkOvertakesWhatIsQueuedButNotWhatRuns) {
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](std::string name) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(std::move(name));
  };
  std::promise<void> running;
  pool.post([&] {
    running.set_value();
    released.wait();
    record("running");
  });
  // Without this wait the urgent job could be queued before the first one starts and overtake it
  // too.
  running.get_future().wait();
  pool.post([&] { record("thumbnail 1"); });
  pool.post([&] { record("thumbnail 2"); });
  pool.post_urgent([&] { record("preview"); });
  std::promise<void> done;
  // Queued last, so the four recorded jobs are over once it runs.
  pool.post([&] { done.set_value(); });
  release.set_value();
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"running", "preview", "thumbnail 1", "thumbnail 2"}));
}

}  // namespace
}  // namespace sorvena
