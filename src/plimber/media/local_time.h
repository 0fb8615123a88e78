// A wall-clock reading without time zone: capture times are kept as written.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace plimber {

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int microsecond = 0;  // only the modification time carries fractions

  // "2024-05-01 13:45:10" (fractions dropped).
  std::string text() const;
  bool operator==(const LocalTime&) const = default;
};

// "2024-05-01 13:45:10" exactly (four-digit year, two-digit fields), a valid calendar date.
std::optional<LocalTime> parse_hyphen_time(std::string_view text);
// "2024:05:01 13:45:10" exactly.
std::optional<LocalTime> parse_colon_time(std::string_view text);

// A moment (seconds and microseconds since the epoch) in the local time zone of the process.
LocalTime local_time_from_epoch(int64_t seconds, int microseconds = 0);

}  // namespace plimber
