// Where the archive keeps its pictures, below ".plimber" of the archive root:
//   thumbnails/<key>.jpg   made by the image decoder
//   thumbnails/<key>.png   made by the QuickLook tool
//   previews/<key>.png     large viewer previews made by the QuickLook tool
// The key is the SipHash-1-3 digest (zero key) of the file's path text (lossy UTF-8), one 0xFF
// byte, then the size and the modification milliseconds as 64-bit little-endian numbers, written
// as 16 lower-case hex digits. The path is the one the scan lists (archive root joined with the
// file's path below it), so the scan, thumbnails and previews agree on a file's key.
#pragma once

#include <filesystem>
#include <string>

#include "native/archive/file_stamp.h"

namespace sorvena {

std::string thumbnail_cache_key(const std::filesystem::path& file, const FileStamp& stamp);

// archive root / .plimber / thumbnails.
std::filesystem::path archive_thumbnail_folder(const std::filesystem::path& archive_root);

// archive root / .plimber / thumbnails / <key>.<extension> ("jpg" or "png").
std::filesystem::path archive_thumbnail_path(const std::filesystem::path& archive_root,
                                             const std::filesystem::path& file, const FileStamp& stamp,
                                             const std::string& extension);

// archive root / .plimber / previews / <key>.png.
std::filesystem::path archive_preview_path(const std::filesystem::path& archive_root,
                                           const std::filesystem::path& file, const FileStamp& stamp);

}  // namespace sorvena
