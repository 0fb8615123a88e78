// The capture date that cameras, phones, messengers and screenshot tools write into file names,
// from one table of name patterns (file_name_date.cc). A name counts only when it gives a real
// calendar date and time between 1990-01-01 and the end of tomorrow; a pattern that gives only a
// day takes 00:00:00. Names written in UTC (Pixel's "PXL_") are turned into local time first.
// Pure apart from the local time zone; thread-safe; no system call.
#pragma once

#include <optional>
#include <string_view>

#include "plimber/media/capture_date.h"

namespace plimber {

inline constexpr int kEarliestNameYear = 1990;
inline constexpr const char* kFileNameLabel = "file_name";

// The date of a file name (its last path component, extension included), label "file_name";
// nothing when no pattern gives a real date up to `latest` (inclusive).
std::optional<CaptureDate> file_name_date(std::string_view name, const LocalTime& latest);

// The same, with `latest` the end of tomorrow in the local time zone.
std::optional<CaptureDate> file_name_date(std::string_view name);

}  // namespace plimber
