// Clock readings as image and video metadata write them, turned into capture times. Pure and
// thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "plimber/media/local_time.h"

namespace plimber {

// The earliest year a metadata date may carry; earlier readings are camera defaults or garbage.
inline constexpr int kEarliestCaptureYear = 1900;

// "2024:05:01 13:45:10" (EXIF), "2024-05-01 13:45:10" or ISO "2024-05-01T13:45:10+03:00", with
// surrounding white space and NULs ignored and fractions or a zone after the seconds dropped: the
// clock reading as written, never shifted by its offset. Nothing for a zero date, a date before
// kEarliestCaptureYear or text that does not parse.
std::optional<LocalTime> metadata_clock_reading(std::string_view text);

// An XMP date: what metadata_clock_reading takes, or a day alone ("2024-05-01", 00:00:00).
std::optional<LocalTime> xmp_date_reading(std::string_view text);

}  // namespace plimber
