/*
 * Checks the batch by itself, then together with MainThreadQueue, the way the bridge pairs them:
 * the add() that opens a batch posts the one task that takes it. Worker threads only add and post,
 * while the test's thread runs the loop and gathers the text.
 */
#include "native/bridge/script_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "native/bridge/main_thread_queue.h"

namespace sorvena {
namespace {

TEST(ScriptBatch, AsksForOneTakePerBatch) {
  ScriptBatch batch;
  EXPECT_TRUE(batch.add("a()"));
  EXPECT_FALSE(batch.add("b()"));
  EXPECT_EQ(batch.take(), "a()\nb()\n");
  EXPECT_EQ(batch.take(), "");
  EXPECT_TRUE(batch.add("c()"));
}

// Many threads emitting at once while the loop takes batches: every script arrives exactly
// once, each thread's in its own order.
TEST(ScriptBatch, DeliversEveryScriptOnceInOrderFromAnyThread) {
  GMainContext* context = g_main_context_new();
  MainThreadQueue queue(context);
  ScriptBatch batch;
  std::string seen;
  constexpr int kThreads = 4, kPerThread = 2000;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The other adds rely on the task already posted for this batch, since it has not yet been
        // taken.
        if (batch.add(std::to_string(t) + ":" + std::to_string(i)))
          queue.post([&] {
            seen += batch.take();
          });
      }
      ++done;
    });
  }
  while (done < kThreads) g_main_context_iteration(context, FALSE);
  // A thread raises the counter after its last post, so tasks may still be waiting in the queue;
  // the loop below runs them.
  for (auto& thread : threads) thread.join();
  while (g_main_context_iteration(context, FALSE)) {
  }
  // An empty batch shows that no script was left without a task to take it.
  EXPECT_EQ(batch.take(), "");

  std::vector<int> next(kThreads, 0);
  size_t lines = 0;
  for (size_t start = 0; start < seen.size();) {
    const size_t end = seen.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = seen.substr(start, end - start);
    // A line such as "2:17" means thread 2, script 17.
    const int t = std::stoi(line.substr(0, line.find(':')));
    EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]) << line;
    next[t] += 1;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kPerThread));
  g_main_context_unref(context);
}

}  // namespace
}  // namespace sorvena
