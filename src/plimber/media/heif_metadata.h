// The raw EXIF and XMP blocks of a HEIC/HEIF file's primary image, read with libheif (boxes only,
// no image decoded). exiv2 0.27 misses them when an item location uses a base offset, as files
// written by libheif-based encoders do. Thread-safe; never throws.
#pragma once

#include <filesystem>
#include <string>

namespace plimber {

struct HeifMetadata {
  std::string exif;  // TIFF header onwards ("II*\0" / "MM\0*"), or empty
  std::string xmp;   // the XMP packet, or empty
};

HeifMetadata heif_metadata(const std::filesystem::path& path);

}  // namespace plimber
