#include "cancellation.h"

#include <csignal>

namespace device_import {

namespace {

std::atomic<bool> g_terminated{false};

void on_termination_signal(int) { g_terminated.store(true); }

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::atomic<bool>& termination_flag() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the loop sees the flag
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
  }();
  (void)installed;
  return g_terminated;
}

StallWatchdog::StallWatchdog(std::chrono::milliseconds limit, const std::atomic<bool>& cancel,
                             std::function<void(bool)> on_stuck)
    : limit_(limit), cancel_(cancel), on_stuck_(std::move(on_stuck)), last_touch_ns_(now_ns()) {
  thread_ = std::thread([this] { watch(); });
}

StallWatchdog::~StallWatchdog() {
  stopping_.store(true);
  thread_.join();
}

void StallWatchdog::touch() { last_touch_ns_.store(now_ns()); }

void StallWatchdog::watch() {
  // Partial copies are written with plain write(2) calls, so ending the process at any moment
  // loses nothing; the grace only lets the phone library close its session politely.
  constexpr int64_t kStallGraceNs = 3'000'000'000;
  constexpr int64_t kCancelGraceNs = 1'000'000'000;
  const int64_t limit_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
  int64_t stop_seen_ns = 0;
  while (!stopping_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (stopping_.load()) break;
    const int64_t now = now_ns();
    if (!stalled_.load() && limit_ns > 0 && now - last_touch_ns_.load() > limit_ns) stalled_.store(true);
    if (cancel_.load() || stalled_.load()) {
      if (stop_seen_ns == 0) stop_seen_ns = now;
      if (now - stop_seen_ns > (cancel_.load() ? kCancelGraceNs : kStallGraceNs)) {
        on_stuck_(cancel_.load());
        return;
      }
    }
  }
}

}  // namespace device_import
