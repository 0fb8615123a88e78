#include "plimber/engine/ordered_prefetch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "plimber/engine/engine_test_util.h"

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

// Threads the user running this process has, system-wide (what RLIMIT_NPROC counts).
long threads_of_this_user() {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // "self" and the like
    std::ifstream status(entry.path() / "status");
    bool mine = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) == 0) mine = std::stol(line.substr(4)) == static_cast<long>(::getuid());
      if (mine && line.rfind("Threads:", 0) == 0) count += std::stol(line.substr(8));
    }
  }
  return count;
}

// The system refuses the second worker: the first is joined and the refusal reaches the caller
// (rather than ending the program).
TEST(OrderedPrefetch, AWorkerTheSystemRefusesIsAnErrorNotACrash) {
  const auto outcome = engine_test::run_as_nobody([] {
    const rlim_t room = static_cast<rlim_t>(threads_of_this_user() + 1);
    const struct rlimit limit = {room, room};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return std::string("no limit");
    try {
      OrderedPrefetch<int> prefetch(10, 3, 3, [](size_t i) { return static_cast<int>(i); });
      return std::string("all workers started");
    } catch (const std::system_error&) {
      return std::string("refused");
    }
  });
  if (!outcome) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(*outcome, "refused");
}

}  // namespace
}  // namespace plimber
