/*
 * Checks that LargestFirst runs added items on its workers, largest waiting size first, while
 * take(k) returns the result of the k-th item added. Where the moment of starting matters, a
 * promise serves as a gate: work functions block on its shared future, so items pile up or run
 * side by side until the test opens it. State captured by reference is declared before the queue,
 * so it outlives the workers that use it.
 */
#include "plimber/engine/largest_first.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace plimber {
namespace {

using namespace std::chrono_literals;

TEST(LargestFirst, ResultsComeInTheOrderAddedWhateverFinishesFirst) {
  for (int round = 0; round < 100; ++round) {
    LargestFirst<int, std::string> work(4, [](const int& n) {
      if (n % 5 == 0) std::this_thread::sleep_for(50us);
      return std::to_string(n);
    });
    for (int n = 0; n < 40; ++n) {
      // The sizes cycle through 0 to 6, so the starting order differs from the adding order that
      // take() must restore.
      work.add(n, n % 7);
      // The consumer takes some back while more are still being added, as the plan does.
      if (n % 10 != 9) continue;
      for (int k = n - 9; k <= n; ++k) ASSERT_EQ(work.take(static_cast<size_t>(k)), std::to_string(k));
    }
  }
}

TEST(LargestFirst, TheWorkerStartsTheLargestWaitingItem) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::mutex mutex;
  std::vector<int> started;
  std::condition_variable changed;
  LargestFirst<int, int> work(1, [&](const int& n) {
    {
      std::lock_guard lock(mutex);
      started.push_back(n);
    }
    changed.notify_one();
    // Only item 0 blocks, so once the gate opens the single worker runs through the rest
    // unhindered.
    if (n == 0) open.wait();
    return n;
  });
  const auto wait_started = [&](size_t count) {
    std::unique_lock lock(mutex);
    // Equality is enough: the count stays at 1 while item 0 is held, and 5 is the total.
    return changed.wait_for(lock, 10s, [&] { return started.size() == count; });
  };
  work.add(0, 10);  // holds the only worker while the rest is added
  ASSERT_TRUE(wait_started(1)) << "the worker never started";
  work.add(1, 1);
  work.add(2, 300);
  work.add(3, 1);
  work.add(4, 20);
  gate.set_value();
  ASSERT_TRUE(wait_started(5)) << "the worker stalled";
  // Item 0 was alone when it started; then come sizes 300, 20, 1 and 1. Five starts are all there
  // are, so reading without the lock is fine here.
  EXPECT_EQ(started, (std::vector<int>{0, 2, 4, 1, 3}));  // of equal sizes the earlier first
  for (int n = 0; n < 5; ++n) EXPECT_EQ(work.take(static_cast<size_t>(n)), n);
}

TEST(LargestFirst, WidenedItRunsMoreItemsAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, most = 0;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  LargestFirst<int, int> work(1, [&](const int& n) {
    {
      std::lock_guard lock(mutex);
      most = std::max(most, ++running);
    }
    changed.notify_all();
    open.wait();
    std::lock_guard lock(mutex);
    // Counted down before returning, so a worker's next item never overlaps its last one in the
    // count and the peak stays at 3.
    --running;
    return n;
  });
  for (int n = 0; n < 6; ++n) work.add(n, 1);
  work.widen(3);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return running == 3; })) << "running: " << running;
  }
  gate.set_value();
  for (int n = 0; n < 6; ++n) EXPECT_EQ(work.take(static_cast<size_t>(n)), n);
  EXPECT_EQ(most, 3);
}

TEST(LargestFirst, AFailureArrivesAtItsOwnItem) {
  LargestFirst<int, int> work(3, [](const int& n) -> int {
    if (n == 2) throw std::runtime_error("item 2");
    return n;
  });
  for (int n = 0; n < 5; ++n) work.add(n, 5 - n);
  EXPECT_EQ(work.take(0), 0);
  EXPECT_EQ(work.take(1), 1);
  // The exception takes up only position 2; items 3 and 4 can still be taken.
  EXPECT_THROW(work.take(2), std::runtime_error);
  EXPECT_EQ(work.take(3), 3);
  EXPECT_EQ(work.take(4), 4);
}

TEST(LargestFirst, WithoutWorkersTheConsumerDoesTheWork) {
  std::thread::id worker;
  LargestFirst<int, int> work(0, [&](const int& n) {
    worker = std::this_thread::get_id();
    return n * 2;
  });
  work.add(21, 1);
  // take() goes by position, not by value: 21 was added first, so it is item 0 and gives 42.
  EXPECT_EQ(work.take(0), 42);
  EXPECT_EQ(worker, std::this_thread::get_id());
}

TEST(LargestFirst, DroppedItLeavesTheWaitingItemsUndone) {
  std::atomic<int> done{0};
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::thread release;
  {
    LargestFirst<int, int> work(2, [&](const int& n) {
      open.wait();
      ++done;
      return n;
    });
    for (int n = 0; n < 100; ++n) work.add(n, n);
    release = std::thread([&] {
      // The pause lets the block end and the queue start closing while both workers are still
      // held.
      std::this_thread::sleep_for(20ms);
      gate.set_value();
    });
  }  // joins the two workers once the gate opens
  release.join();
  // Each worker can be inside one item at most when the queue closes; fewer than two is also valid
  // if a worker had not begun.
  EXPECT_LE(done.load(), 2);
}

}  // namespace
}  // namespace plimber
