// HEIC/HEIF photo in the archive -> JPEG beside it. macOS runs "sips"; Linux decodes in-process
// with libvips (orientation applied once, EXIF and colour profile kept, quality 90; without
// libvips installed every conversion fails, vips_loader.h). The JPEG is
// written under a hidden temporary name and renamed into place; the HEIC's permission bits and
// times are copied to it; the HEIC is deleted only once the JPEG is complete. A JPEG name already
// holding exactly the bytes of this conversion (a run that ended between the conversion and its
// journal row) is taken as the JPEG, never doubled as stem_1.jpg. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>

#include "plimber/common/host.h"

namespace plimber {

// The JPEG that replaced the file (the file itself when it is not .heic/.heif), or nothing when
// the conversion failed; the HEIC is then left as it was.
std::optional<std::filesystem::path> convert_heic_to_jpeg(const Host& host,
                                                          const std::filesystem::path& path);

}  // namespace plimber
