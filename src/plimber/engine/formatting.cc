/*
 * Turns byte counts, durations and progress into short Russian texts. The remaining time is built
 * from the other functions: the average speed since the start divides the bytes left, and the
 * quotient goes through the duration format. Nothing is stored between calls.
 */
#include "plimber/engine/formatting.h"

#include <fmt/core.h>

#include <algorithm>

namespace plimber {

std::string format_size(int64_t bytes) {
  const double n = static_cast<double>(bytes);
  if (bytes >= 1073741824) return fmt::format("{:.1f} ГБ", n / 1073741824.0);
  if (bytes >= 1048576) return fmt::format("{:.1f} МБ", n / 1048576.0);
  if (bytes >= 1024) return fmt::format("{:.1f} КБ", n / 1024.0);
  return fmt::format("{} Б", bytes);
}

std::string format_duration(int64_t seconds) {
  if (seconds <= 0) return "меньше минуты";
  // 3661 s gives h = 1, m = 1, r = 1; seconds are left out once there are hours.
  const int64_t h = seconds / 3600, m = seconds % 3600 / 60, r = seconds % 60;
  if (h != 0) return fmt::format("{} ч {} мин", h, m);
  if (m != 0) return fmt::format("{} мин {} сек", m, r);
  return fmt::format("{} сек", r);
}

int64_t speed_bytes_per_second(int64_t bytes_done, SteadyTime start, SteadyTime now) {
  const double elapsed = std::max(std::chrono::duration<double>(now - start).count(), 0.001);
  return static_cast<int64_t>(static_cast<double>(bytes_done) / elapsed);
}

std::string progress_percent(int64_t done, int64_t total) {
  if (total <= 0) return "0%";
  const double percent = std::min(static_cast<double>(done) / static_cast<double>(total) * 100.0, 100.0);
  return fmt::format("{:.1f}%", percent);
}

std::string format_eta(int64_t done, int64_t total, SteadyTime start, SteadyTime now) {
  if (total <= 0) return "неизвестно";
  if (done <= 0) return "считаю...";
  const int64_t speed = speed_bytes_per_second(done, start, now);
  // The speed is cut to whole bytes, so it can be 0 although something is done; dividing by it
  // below needs this check.
  if (speed <= 0) return "считаю...";
  const int64_t remaining = std::max<int64_t>(total - done, 0);
  return format_duration(static_cast<int64_t>(static_cast<double>(remaining) / static_cast<double>(speed)));
}

}  // namespace plimber
