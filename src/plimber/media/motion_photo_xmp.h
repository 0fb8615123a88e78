// Whether a JPEG is an Android motion photo by its XMP: GCamera:MotionPhoto or
// GCamera:MicroVideo set to 1 (Pixel and Samsung cameras; the clip is appended to the JPEG), for
// the ones whose name does not say so. Cheap enough for a listing of every JPEG of an archive:
// one read of the file's first 64 KiB, where the marker segments begin, and of the XMP segment
// only if it runs past that; the segments are walked by their lengths up to 256 KiB into the
// file, never further. False for a file that is not a JPEG, has no such XMP, or is damaged.
// Thread-safe; never throws.
#pragma once

#include <filesystem>
#include <string_view>

namespace plimber {

bool is_motion_photo_jpeg(const std::filesystem::path& path);

// The same test on an XMP packet's text.
bool xmp_marks_motion_photo(std::string_view xmp);

}  // namespace plimber
