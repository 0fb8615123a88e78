/*
 * Chooses the reader by the kind of file: a movie's QuickTime key, or the Apple maker note inside
 * the Exif block of a JPEG or a HEIC.
 */
#include "plimber/media/content_identifier.h"

#include "plimber/media/apple_maker_note.h"
#include "plimber/media/heif_metadata.h"
#include "plimber/media/jpeg_exif.h"
#include "plimber/media/media_file.h"
#include "plimber/media/quicktime_keys.h"

namespace plimber {

std::optional<std::string> content_identifier(const std::filesystem::path& path) {
  if (is_quicktime_path(path)) return quicktime_key_value(path, "com.apple.quicktime.content.identifier");
  if (is_jpeg_path(path)) {
    const std::optional<std::string> exif = jpeg_exif_block(path);
    return exif ? apple_content_identifier(*exif) : std::nullopt;
  }
  if (is_heic_path(path)) {
    const HeifMetadata metadata = heif_metadata(path);
    // Here an empty string, not an empty optional, stands for a missing Exif block.
    return metadata.exif.empty() ? std::nullopt : apple_content_identifier(metadata.exif);
  }
  return std::nullopt;
}

}  // namespace plimber
