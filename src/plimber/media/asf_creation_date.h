// The creation date of an ASF file (WMV): the File Properties object's Creation Date, a UTC
// moment, in the local time zone, label "asf_creation_date". libavformat's ASF demuxer does not
// report it, so the header is read here: only the header objects, at most a few megabytes.
// Nothing for a damaged header, a zero date or a broadcast file (whose date is not set). Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "plimber/media/capture_date.h"

namespace plimber {

std::optional<CaptureDate> asf_creation_date(const std::filesystem::path& path);

// The same, from the bytes at the start of the file.
std::optional<CaptureDate> asf_header_creation_date(std::string_view header);

}  // namespace plimber
