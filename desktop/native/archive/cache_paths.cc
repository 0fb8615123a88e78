/*
 * Derives cache locations from a file's path and stamp without touching the disk. A changed size
 * or time gives a different name, so outdated pictures are no longer found rather than
 * overwritten.
 */
#include "native/archive/cache_paths.h"

#include <fmt/format.h>

#include "native/archive/siphash.h"
#include "plimber/common/paths.h"

namespace sorvena {

std::string thumbnail_cache_key(const std::filesystem::path& file, const FileStamp& stamp) {
  SipHash13 hash(0, 0);
  hash.update(plimber::path_text(file));
  // UTF-8 text never contains the byte 0xFF, so it marks clearly where the path ends and the
  // numbers begin.
  const uint8_t separator = 0xFF;
  hash.update(&separator, 1);
  hash.update_u64_le(stamp.size);
  hash.update_u64_le(stamp.modified_ms);
  // Padded to a fixed width: 0x1f becomes 000000000000001f.
  return fmt::format("{:016x}", hash.finish());
}

std::filesystem::path archive_thumbnail_folder(const std::filesystem::path& archive_root) {
  return archive_root / ".plimber" / "thumbnails";
}

std::filesystem::path archive_thumbnail_path(const std::filesystem::path& archive_root,
                                             const std::filesystem::path& file, const FileStamp& stamp,
                                             const std::string& extension) {
  return archive_thumbnail_folder(archive_root) / (thumbnail_cache_key(file, stamp) + "." + extension);
}

std::filesystem::path archive_preview_path(const std::filesystem::path& archive_root,
                                           const std::filesystem::path& file, const FileStamp& stamp) {
  return archive_root / ".plimber" / "previews" / (thumbnail_cache_key(file, stamp) + ".png");
}

}  // namespace sorvena
