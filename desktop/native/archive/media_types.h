// Which files the archive screen shows and how each kind gets its pictures. Extensions are the
// part of the file name after its last dot, ASCII lower-cased; a name without a dot, or whose only
// dot is its first character, has none (".jpg" is not a photo), and "photo." has an empty one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvena {

// The extension of a file name, lower-cased; nothing when the name has none.
std::optional<std::string> file_extension(std::string_view name);

// "photo" or "video" for the archive's media table: the import's photo and video formats (camera
// raw, GIF, AVIF, BMP, JPEG XL, AVI, 3GP, MTS, MPG, MKV, WebM, WMV among them); nothing for any
// other file.
std::optional<std::string> archive_media_kind(std::string_view name);

// Decoded and scaled in-process, cached as JPEG: jpg, jpeg, png, gif, bmp, webp, avif, jxl.
bool is_decoder_thumbnail_supported(std::string_view name);
// Rendered by the QuickLook tool, cached as PNG: tif, tiff, heic, heif, camera raw (dng and the
// others: their embedded preview) and every video.
bool is_quicklook_thumbnail_supported(std::string_view name);
bool can_generate_thumbnail(std::string_view name);
// Photos the web view cannot show, for which the viewer asks a large preview: tif, tiff, heic,
// heif, avif, jxl and camera raw.
bool needs_viewer_preview(std::string_view name);

}  // namespace sorvena
