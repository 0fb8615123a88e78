// Stopping a helper. The backend stops a device download by sending SIGTERM to its process group;
// the helper then ends the file it is writing without renaming it (the partial copy stays for
// the next run to continue) and exits with status 143. A phone library may sit in a blocking
// call when the signal comes, so a watchdog ends the process anyway a second later.
// The same watchdog marks a download whose phone has sent nothing for --timeout seconds as
// stalled; the download then stops like a cancelled one, and if the phone library does not come
// back within the same grace the process is ended.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace device_import {

inline constexpr int kCancelledExitStatus = 143;

// The process-wide flag raised by SIGTERM (and SIGINT); installs the handlers on first use.
std::atomic<bool>& termination_flag();

class StallWatchdog {
 public:
  // Nothing calling touch() for `limit` (0: no limit) raises stalled(). When `cancel` has been
  // up for 1 s, or stalled() for 3 s, and the watchdog is still alive, `on_stuck` runs on the
  // watchdog's thread with whether it was a cancel; it must end the process.
  StallWatchdog(std::chrono::milliseconds limit, const std::atomic<bool>& cancel,
                std::function<void(bool cancelled)> on_stuck);
  ~StallWatchdog();
  StallWatchdog(const StallWatchdog&) = delete;
  StallWatchdog& operator=(const StallWatchdog&) = delete;

  void touch();
  bool stalled() const { return stalled_.load(); }

 private:
  void watch();

  std::chrono::milliseconds limit_;
  const std::atomic<bool>& cancel_;
  std::function<void(bool)> on_stuck_;
  std::atomic<bool> stalled_{false};
  std::atomic<int64_t> last_touch_ns_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace device_import
