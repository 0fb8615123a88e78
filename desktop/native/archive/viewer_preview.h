// generate_archive_viewer_preview: a large picture (1600 px, by the QuickLook tool, 14 s limit) of
// a photo the web view cannot show (tif, tiff, dng, heic, heif), made once and kept in
// .plimber/previews/<key>.png. Every failure that concerns the file gives a null preview, never an
// error, so the viewer falls back to the thumbnail. A file outside the archive is never read.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "native/archive/quicklook.h"

namespace sorvena {

struct ArchiveViewerPreviewResult {
  std::string path;  // the requested text, exactly as the page sent it
  std::optional<std::string> preview_path;

  nlohmann::ordered_json to_json() const;  // {"path", "previewPath"}
};

// On the calling thread. Throws ArchiveOpenError only when an existing archive folder cannot be
// resolved.
ArchiveViewerPreviewResult generate_archive_viewer_preview_blocking(const std::string& archive_path,
                                                                    const std::string& path,
                                                                    const QuickLookTool& quicklook);

}  // namespace sorvena
