// generate_archive_thumbnails: makes the missing thumbnails of requested archive files. Each
// requested path is resolved to its canonical form; a path that cannot be resolved, lies outside
// the archive root, has a kind that gets no thumbnail or whose information cannot be read gets no
// entry at all, and nothing of it is read. The decoder set (jpg, jpeg, png, gif, bmp, webp) is made
// in-process as <key>.jpg; the QuickLook set (tif, tiff, dng, heic, heif, mov, mp4, m4v) by the
// QuickLook tool as <key>.png (360 px, 8 s). An existing cache file is reused, never remade.
// Any failure while making one gives null for it; the rest go on.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "native/archive/quicklook.h"

namespace sorvena {

struct ArchiveThumbnailResult {
  std::string path;  // the requested text, exactly as the page sent it
  std::optional<std::string> thumbnail_path;

  nlohmann::ordered_json to_json() const;  // {"path", "thumbnailPath"}
};

// One requested path below an already resolved archive root; nothing when it gets no entry.
// Thread-safe.
std::optional<ArchiveThumbnailResult> generate_archive_thumbnail(const std::filesystem::path& archive_root,
                                                                 const std::string& requested,
                                                                 const QuickLookTool& quicklook);

}  // namespace sorvena
