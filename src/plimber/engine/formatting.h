// Texts of the engine's progress lines: sizes, durations, percent, speed and remaining time.
// Pure functions; the ones that take a start time read the monotonic clock unless `now` is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace plimber {

using SteadyTime = std::chrono::steady_clock::time_point;

// "1.5 КБ", "1023 Б", "2.0 МБ", "1.2 ГБ" (one decimal, full stop, rounded to nearest).
std::string format_size(int64_t bytes);

// "меньше минуты" (<= 0), "1 ч 1 мин", "2 мин 5 сек", "59 сек".
std::string format_duration(int64_t seconds);

// Whole bytes per second since `start` (at least 0.001 s elapsed).
int64_t speed_bytes_per_second(int64_t bytes_done, SteadyTime start,
                               SteadyTime now = std::chrono::steady_clock::now());

// "0%" for a total <= 0, else done / total * 100 capped at 100 with one decimal: "42.5%".
std::string progress_percent(int64_t done, int64_t total);

// "неизвестно" for a total <= 0; "считаю..." while nothing is done or the speed is 0; else the
// remaining bytes over the average speed, formatted by format_duration.
std::string format_eta(int64_t done, int64_t total, SteadyTime start,
                       SteadyTime now = std::chrono::steady_clock::now());

}  // namespace plimber
