// Apple's content identifier of a photo or a movie: the identifier an iPhone gives both halves of
// a Live Photo, so a clip that only shares its photo's name is told apart. A movie's is its
// QuickTime key "com.apple.quicktime.content.identifier" (quicktime_keys.h); a JPEG's or a HEIC's
// is in the Apple maker note of its Exif block (apple_maker_note.h). Nothing for other files,
// for files without one and for damaged ones. Each call reads the file: the item grouping asks
// only for the photos and clips a stem pairs. Thread-safe; never throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

std::optional<std::string> content_identifier(const std::filesystem::path& path);

}  // namespace plimber
