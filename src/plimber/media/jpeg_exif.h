// The Exif block of a JPEG (the TIFF data of its first "Exif" APP1 segment), found by walking the
// marker segments before the picture data with a few reads. The image reader takes its EXIF dates
// from it without exiv2's whole-file parse, whose XMP part runs under one process-wide lock (the
// XMP toolkit is not thread-safe) and so serialises the date workers on phone photos, which
// carry XMP. Nothing for a file that is not a JPEG, has no Exif block or is damaged. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

std::optional<std::string> jpeg_exif_block(const std::filesystem::path& path);

}  // namespace plimber
