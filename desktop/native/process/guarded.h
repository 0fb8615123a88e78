// A value behind a lock that becomes unusable when a thread fails (throws) while holding it, so
// later users see that the state may be half-changed instead of trusting it.
#pragma once

#include <mutex>
#include <utility>

namespace sorvena {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(value) under the lock. False, without running fn, when the lock is unusable. An
  // exception from fn makes the lock unusable and goes on to the caller.
  template <typename F>
  bool with(F&& fn) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      std::forward<F>(fn)(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace sorvena
