// The capture date a sidecar file beside a photo or video holds:
//   an XMP sidecar: exif:DateTimeOriginal, then xmp:CreateDate, then photoshop:DateCreated, each
//     taken as written (a day alone at 00:00:00), label "xmp_sidecar";
//   a Google Takeout JSON: photoTakenTime.timestamp, UTC seconds taken in the local time zone,
//     label "takeout_json".
// A sidecar that cannot be read, is larger than a sidecar can be, or holds no usable date gives
// nothing; no exception leaves. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plimber/media/capture_date.h"
#include "plimber/media/sidecar_files.h"

namespace plimber {

inline constexpr const char* kXmpSidecarLabel = "xmp_sidecar";
inline constexpr const char* kTakeoutLabel = "takeout_json";

std::optional<CaptureDate> xmp_sidecar_date(const std::string& path);

// `candidate.name_was_cut`: the JSON counts only when its "title" is the media file's original
// name (or it has none), as a cut name may be shared by files whose names start alike.
std::optional<CaptureDate> takeout_sidecar_date(const TakeoutCandidate& candidate);

// The date of Takeout JSON text; `expected_title` empty: any title.
std::optional<CaptureDate> takeout_json_date(std::string_view json, std::string_view expected_title = {});

}  // namespace plimber
