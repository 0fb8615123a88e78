// The capture date embedded in a video, read in-process with libavformat: the container is opened
// with its own demuxer and its metadata read, nothing is decoded.
//   QuickTime / MP4 / 3GP: com.apple.quicktime.creationdate (local time as written, its offset not
//     applied), then creation_time (the movie header's time, UTC) in the local time zone;
//   AVI: the RIFF IDIT date, then the INFO ICRD date, both as written;
//   Matroska / WebM: DateUTC, and WMV: the ASF creation date, both UTC, in the local time zone;
//   MPEG transport and program streams (mts, m2ts, mpg): a creation time only when libav reports one.
// Damaged files give nothing, and so does every video when libav is not installed (libav_loader.h).
// Thread-safe. For the whole process, libav's own logging is silenced and a single libav
// allocation is limited to 256 MiB (damaged headers ask for gigabytes).
#pragma once

#include <filesystem>
#include <optional>

#include "plimber/media/capture_date.h"

namespace plimber {

std::optional<CaptureDate> video_metadata_date(const std::filesystem::path& path);

}  // namespace plimber
