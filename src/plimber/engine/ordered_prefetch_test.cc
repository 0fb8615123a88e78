#include "plimber/engine/ordered_prefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace plimber {
namespace {

TEST(OrderedPrefetch, ResultsComeInOrderWhateverTheWorkersPace) {
  for (int round = 0; round < 200; ++round) {
    // Uneven work: later items often finish first; early items often are not started yet when
    // the consumer asks for them.
    OrderedPrefetch<std::string> prefetch(50, 4, 8, [](size_t i) {
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      return std::to_string(i);
    });
    for (size_t i = 0; i < 50; ++i) ASSERT_EQ(prefetch.take(i), std::to_string(i));
  }
}

TEST(OrderedPrefetch, AFailureArrivesAtItsOwnIndex) {
  OrderedPrefetch<int> prefetch(10, 3, 4, [](size_t i) -> int {
    if (i == 6) throw std::runtime_error("item 6");
    return static_cast<int>(i);
  });
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(prefetch.take(i), static_cast<int>(i));
  EXPECT_THROW(prefetch.take(6), std::runtime_error);
  EXPECT_EQ(prefetch.take(7), 7);
}

TEST(OrderedPrefetch, StaysWithinItsWindowAndStopsWhenDropped) {
  std::atomic<size_t> started{0};
  {
    OrderedPrefetch<int> prefetch(1000, 4, 5, [&](size_t i) {
      ++started;
      return static_cast<int>(i);
    });
    EXPECT_EQ(prefetch.take(0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(started.load(), 6u);  // item 0 and at most a window ahead
  }
  EXPECT_LE(started.load(), 6u);
}

TEST(OrderedPrefetch, WithoutWorkersTheConsumerDoesTheWork) {
  std::thread::id worker;
  OrderedPrefetch<int> prefetch(1, 0, 4, [&](size_t) {
    worker = std::this_thread::get_id();
    return 1;
  });
  EXPECT_EQ(prefetch.take(0), 1);
  EXPECT_EQ(worker, std::this_thread::get_id());
}

}  // namespace
}  // namespace plimber
