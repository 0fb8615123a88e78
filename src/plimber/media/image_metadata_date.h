// The capture date embedded in a photo, read in-process with exiv2 (JPEG, PNG, HEIC/HEIF, TIFF,
// DNG, WebP, camera raw, AVIF, GIF, BMP): EXIF DateTimeOriginal, then EXIF DateTimeDigitized
// (CreateDate), then XMP exif:DateTimeOriginal, xmp:CreateDate ("xmp_create_date") and
// photoshop:DateCreated ("photoshop_date_created", a day alone at 00:00:00), each taken as written.
// A JPEG's EXIF dates are read from its Exif block alone (jpeg_exif.h) when it has them. HEIC/HEIF items that
// exiv2 cannot locate are found with libheif. Damaged or unreadable files give nothing; no exception leaves.
// Thread-safe; exiv2's own logging is silenced for the whole process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "plimber/media/capture_date.h"

namespace plimber {

std::optional<CaptureDate> image_metadata_date(const std::filesystem::path& path);

// The XMP dates above, from an XMP packet (a sidecar's whole text).
std::optional<CaptureDate> xmp_packet_date(const std::string& packet);

}  // namespace plimber
