// The capture date embedded in a QuickTime / MP4 video (mov, mp4, m4v), read in-process with
// libavformat: the container is opened and its metadata read, nothing is decoded.
//   1. com.apple.quicktime.creationdate: local time as written, its offset not applied;
//   2. creation_time (the movie header's time, UTC), converted to the local time zone.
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
