#include "native/archive/viewer_preview.h"

#include <sys/stat.h>

#include "native/archive/archive_root.h"
#include "native/archive/cache_paths.h"
#include "native/archive/media_types.h"
#include "native/bridge/json_or_null.h"
#include "plimber/common/paths.h"

namespace sorvena {

namespace fs = std::filesystem;

nlohmann::ordered_json ArchiveViewerPreviewResult::to_json() const {
  return nlohmann::ordered_json{{"path", path}, {"previewPath", json_or_null(preview_path)}};
}

std::optional<fs::path> ensure_quicklook_archive_preview(const QuickLookTool& quicklook, const fs::path& archive_root,
                                                         const fs::path& file, const FileStamp& stamp) {
  return ensure_quicklook_image(quicklook, file, archive_preview_path(archive_root, file, stamp),
                                kQuickLookPreviewSize, std::chrono::seconds(kQuickLookPreviewSeconds));
}

ArchiveViewerPreviewResult generate_archive_viewer_preview_blocking(const std::string& archive_path,
                                                                    const std::string& path,
                                                                    const QuickLookTool& quicklook) {
  ArchiveViewerPreviewResult result{path, std::nullopt};
  if (!is_existing_folder(archive_path)) return result;
  const fs::path root = resolve_archive_root(archive_path);
  auto file = canonical_or_none(path);
  if (!file || !is_below(*file, root) || !needs_viewer_preview(file->filename().native())) return result;
  struct stat info;
  if (::stat(file->c_str(), &info) != 0) return result;
  if (auto preview = ensure_quicklook_archive_preview(quicklook, root, *file, file_stamp(info)))
    result.preview_path = plimber::path_text(*preview);
  return result;
}

}  // namespace sorvena
