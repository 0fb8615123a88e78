// One value of a QuickTime movie's metadata keys: the "mdta" keys of moov/meta ("keys" names
// them, "ilst" holds their values by index), where iPhones write
// "com.apple.quicktime.content.identifier" (ffmpeg writes them to moov/udta/meta, also read).
// Read with a few reads of box headers, whatever the file's size: the top-level boxes to "moov"
// (also at the end of the file), moov's children to "meta", and only that box whole (up to 1 MiB).
// Damaged or hostile boxes give nothing, never a read outside the file or the box. Thread-safe;
// never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plimber {

// When a movie says it was made, read as libav's QuickTime demuxer reports it, without loading
// libav: phone videos are dated by the same few header reads as their content identifier.
struct QuickTimeTimes {
  // The "com.apple.quicktime.creationdate" key's text, as written (a local clock and its offset).
  std::optional<std::string> creation_date;
  // The movie header's (mvhd) creation time, seconds since 1970 in UTC; none when it is zero. A
  // version-0 time below 1970 counted from 1904 is taken as counted from 1970, as libav does.
  std::optional<int64_t> movie_header_utc;
};

// Nothing when the file has no readable moov box.
std::optional<QuickTimeTimes> quicktime_times(const std::filesystem::path& path);

// The UTF-8 value of `key` (text, as Apple writes it); nothing when the movie has none.
std::optional<std::string> quicktime_key_value(const std::filesystem::path& path, std::string_view key);

// The same, on the bytes of a moov/meta box's contents (after its 8-byte header).
std::optional<std::string> quicktime_key_value_in_meta(std::string_view meta, std::string_view key);

}  // namespace plimber
