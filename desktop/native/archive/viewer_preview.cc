/*
 * Resolves the archive root and the requested file, checks that the file may have a preview, and
 * hands the QuickLook procedure a cache path built from the file's stamp. A step that finds
 * nothing returns the result as it stands: the requested text and no preview.
 */
#include "native/archive/viewer_preview.h"

#include <sys/stat.h>

#include "native/archive/archive_root.h"
#include "native/archive/cache_paths.h"
#include "native/archive/file_stamp.h"
#include "native/archive/media_types.h"
#include "native/bridge/json_or_null.h"
#include "plimber/common/paths.h"

namespace sorvena {

namespace fs = std::filesystem;

nlohmann::ordered_json ArchiveViewerPreviewResult::to_json() const {
  return nlohmann::ordered_json{{"path", path}, {"previewPath", json_or_null(preview_path)}};
}

ArchiveViewerPreviewResult generate_archive_viewer_preview_blocking(const std::string& archive_path,
                                                                    const std::string& path,
                                                                    const QuickLookTool& quicklook) {
  ArchiveViewerPreviewResult result{path, std::nullopt};
  const std::optional<fs::path> root = existing_archive_root(archive_path);
  if (!root) return result;
  auto file = canonical_or_none(path);
  // Place and type are judged on the path from canonical_or_none, not on the text that was sent,
  // and before the file is measured or rendered.
  if (!file || !is_below(*file, *root) || !needs_viewer_preview(file->filename().native())) return result;
  struct stat info;
  if (::stat(file->c_str(), &info) != 0) return result;
  // The stamp is taken before rendering, so the target belongs to the version of the file seen
  // here.
  const fs::path target = archive_preview_path(*root, *file, file_stamp(info));
  if (auto preview = ensure_quicklook_image(quicklook, *file, target, kQuickLookPreviewSize,
                                            std::chrono::seconds(kQuickLookPreviewSeconds)))
    result.preview_path = plimber::path_text(*preview);
  return result;
}

}  // namespace sorvena
