/*
 * Turns one requested path into a cached thumbnail in two stages. Until the file's stamp is known,
 * any failure returns nothing; after that a result is returned regardless, with a null thumbnail
 * if making it failed. The stamp is part of the cache name, so a changed file gets a new
 * thumbnail.
 */
#include "native/archive/archive_thumbnails.h"

#include <sys/stat.h>

#include "native/archive/archive_root.h"
#include "native/archive/cache_paths.h"
#include "native/archive/decoder_thumbnail.h"
#include "native/archive/media_types.h"
#include "native/bridge/json_or_null.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"

namespace sorvena {

namespace fs = std::filesystem;

nlohmann::ordered_json ArchiveThumbnailResult::to_json() const {
  return nlohmann::ordered_json{{"path", path}, {"thumbnailPath", json_or_null(thumbnail_path)}};
}

std::optional<ArchiveThumbnailResult> generate_archive_thumbnail(const fs::path& archive_root,
                                                                 const std::string& requested,
                                                                 const QuickLookTool& quicklook) {
  // Resolved before the check against the root, so a link or ".." is judged by where it leads.
  auto file = canonical_or_none(requested);
  if (!file || !is_below(*file, archive_root)) return std::nullopt;
  const std::string name = file->filename().native();
  if (!can_generate_thumbnail(name)) return std::nullopt;
  struct stat info;
  if (::stat(file->c_str(), &info) != 0) return std::nullopt;
  const FileStamp stamp = file_stamp(info);

  ArchiveThumbnailResult result{requested, std::nullopt};
  std::optional<fs::path> made;
  if (is_decoder_thumbnail_supported(name)) {
    const fs::path target = archive_thumbnail_path(archive_root, *file, stamp, "jpg");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // An existing entry skips decoding. A folder that cannot be created leaves made empty, which
    // ends as null.
    if (!ec && (plimber::entry_exists(target) || make_decoder_thumbnail(*file, target))) made = target;
  } else {
    // The tool's output is .png, so the two makers never share a target.
    made = ensure_quicklook_image(quicklook, *file, archive_thumbnail_path(archive_root, *file, stamp, "png"),
                                  kThumbnailSize, std::chrono::seconds(kQuickLookThumbnailSeconds));
  }
  if (made) result.thumbnail_path = plimber::path_text(*made);
  return result;
}

}  // namespace sorvena
