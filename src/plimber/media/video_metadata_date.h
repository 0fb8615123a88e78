// The capture date embedded in a video. QuickTime, MP4 and 3GP (nearly every phone video) are read
// from their boxes with a few reads (quicktime_keys.h); the others in-process with libavformat,
// the container opened with its own demuxer and its metadata read, nothing decoded.
//   QuickTime / MP4 / 3GP: com.apple.quicktime.creationdate (local time as written, its offset not
//     applied), then the movie header's creation time (UTC) in the local time zone;
//   AVI: the RIFF IDIT date, then the INFO ICRD date, both as written;
//   Matroska / WebM: DateUTC, and WMV: the ASF creation date, both UTC, in the local time zone;
//   MPEG transport and program streams (mts, m2ts, mpg): a creation time only when libav reports one.
// Damaged files give nothing, and so does every video libav reads when it is not installed
// (libav_loader.h).
// Thread-safe. For the whole process, libav's own logging is silenced and a single libav
// allocation is limited to 256 MiB (damaged headers ask for gigabytes).
#pragma once

#include <filesystem>
#include <optional>

#include "plimber/media/capture_date.h"

namespace plimber {

std::optional<CaptureDate> video_metadata_date(const std::filesystem::path& path);

// Whether video_metadata_date reads this file (by its extension) with libav.
bool video_date_needs_libav(const std::filesystem::path& path);

}  // namespace plimber
