// A wall-clock reading without time zone: capture times are kept as written. Parsers are pure;
// local_time_from_epoch reads the process's time zone (TZ) and is thread-safe.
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

// An ISO 8601 reading as metadata writes it: "2024-05-01T13:45:10", seconds optional, optional
// fractions (dropped), optional "Z" or numeric offset ("+03:00", "+0300", "+03"). The offset is
// reported, never applied.
struct IsoTime {
  LocalTime time;
  std::optional<int> offset_minutes;  // east of UTC
};
std::optional<IsoTime> parse_iso_time(std::string_view text);

// A moment (seconds and microseconds since the epoch) in the local time zone of the process.
LocalTime local_time_from_epoch(int64_t seconds, int microseconds = 0);

// The moment a clock reading taken in UTC stands for (seconds since the epoch).
int64_t epoch_from_utc(const LocalTime& utc);

}  // namespace plimber
