// The macOS sources of a capture date, tried in order: the date helper, sips (still images only,
// not WebP), the metadata index (mdls: its EXIF key; its two creation keys come after sidecars and
// names, capture_date.h). Each failing source only moves the search on.
// Tools are found on the host's PATH and run with the host's environment, no time limit.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "plimber/common/host.h"
#include "plimber/media/capture_date.h"

namespace plimber {

// Extensions sips is asked about.
bool sips_reads(const std::filesystem::path& path);

// "creation: 2024:05:01 13:45:10" (or the hyphen form) among the lines of `sips -g creation`.
std::optional<LocalTime> parse_sips_output(std::string_view output);

// One `mdls -raw -name KEY` value: "2024-05-01 13:45:10 +0000" or without the offset, which is
// dropped (the clock reading stays as written). Nothing for "", "(null)" or anything else.
std::optional<LocalTime> parse_mdls_value(std::string_view output);

// What the file itself says: the first of helper, sips and the index's EXIF date that yields one.
// Throws CommandStartError only when the helper's compiler cannot be started.
std::optional<CaptureDate> macos_embedded_date(const Host& host, const std::filesystem::path& path);

// What the index knows of when the file was made (content, then file system creation date); a
// sidecar or a name beats it.
std::optional<CaptureDate> macos_index_file_date(const Host& host, const std::filesystem::path& path);

}  // namespace plimber
