/*
 * Posts from several threads into a private main context and checks that nothing runs early,
 * nothing is lost and each thread's order is kept.
 */
#include "native/bridge/main_thread_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sorvena {
namespace {

TEST(MainThreadQueue, RunsOnTheLoopInPostingOrderFromAnyThread) {
  GMainContext* context = g_main_context_new();
  MainThreadQueue queue(context);
  std::vector<std::pair<int, int>> seen;  // (thread, sequence)
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, &seen, t] {
      // Only the posted tasks write to seen, and they run on this test's thread, so it needs no
      // lock.
      for (int i = 0; i < kPerThread; ++i) queue.post([&seen, t, i] { seen.emplace_back(t, i); });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(seen.empty());  // nothing runs until the loop does
  // A non-blocking iteration returns FALSE once no source was dispatched, which ends the loop.
  while (g_main_context_iteration(context, FALSE)) {
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : seen) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
  g_main_context_unref(context);
}

}  // namespace
}  // namespace sorvena
