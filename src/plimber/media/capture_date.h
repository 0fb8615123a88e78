// The capture date of a photo or video: the first source that yields a date wins.
//   1. embedded metadata:
//      macOS:  date helper (bin/PlimberMediaDate), sips, the metadata index's EXIF date (mdls);
//      Linux:  read in-process (exiv2 for images, with libheif for HEIC items exiv2 cannot
//              locate; libavformat for videos);
//      Windows: none;
//   2. an XMP sidecar, 3. a Google Takeout JSON sidecar (sidecar_dates.h), both only when the
//      caller passes the sidecars its walk listed;
//   4. a date in the file name (file_name_date.h);
//   then on macOS the metadata index's content and file system creation dates;
//   5. the modification time.
// Never fails for an existing file: damaged metadata only moves on to the next source.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "plimber/common/host.h"
#include "plimber/media/local_time.h"

namespace plimber {

struct CaptureDate {
  LocalTime time;
  std::string label;  // e.g. "exif_datetime_original", "xmp_sidecar", "file_name", "filesystem_mtime"
  bool operator==(const CaptureDate&) const = default;
};

class SidecarFiles;

CaptureDate media_created_at(const Host& host, const std::filesystem::path& path,
                             const SidecarFiles* sidecars = nullptr);

// Steps 2 to 4 alone: nothing when neither a sidecar nor the name gives a date. Thread-safe.
std::optional<CaptureDate> sidecar_or_name_date(const std::filesystem::path& path,
                                                const SidecarFiles* sidecars);

// Begins loading what this host's chain reads `video` with (libav on Linux, for the containers
// it reads: not QuickTime, MP4, 3GP or WMV) on a background thread, so that a run about to date
// files does not make its first such video wait for it. Only a head start: media_created_at
// loads it anyway when it is needed.
void start_loading_video_reader(const Host& host, const std::filesystem::path& video);

// The embedded date alone (the Linux chain without the modification time fallback); nothing
// when the file carries no usable date. Thread-safe.
std::optional<CaptureDate> embedded_capture_date(const std::filesystem::path& path);

inline constexpr const char* kModificationTimeLabel = "filesystem_mtime";

// The modification time in local time, label kModificationTimeLabel.
CaptureDate modification_time_date(const std::filesystem::path& path);

}  // namespace plimber
