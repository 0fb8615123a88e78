// The ways PlimberQuickLook turns a file into a picture. Each gives an upright image whose
// longer side is `size` pixels (8-bit sRGB, alpha kept where the file has it) and throws
// std::runtime_error with an English message when the file cannot be rendered.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vips/vips8>

namespace quicklook {

// The extension of a file, with its dot, ASCII lower-cased (".heic"); empty when it has none.
inline std::string lower_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return extension;
}

// Photos through libvips (JPEG, PNG, TIFF, HEIC/HEIF, WebP, GIF...), orientation applied.
vips::VImage render_image(const std::string& path, int size);

// Raw camera photos (DNG) through LibRaw, developed at half size when that is still large enough.
vips::VImage render_raw(const std::string& path, int size);

// The preview a camera embedded in its raw file, through LibRaw, upright; nothing when the file has
// none LibRaw can read or it is less than half the size asked for.
std::optional<vips::VImage> render_raw_preview(const std::string& path, int size);

// Videos through libavformat/libavcodec: the first decoded frame, turned by the stream's display
// rotation the way players show it.
vips::VImage render_video_frame(const std::string& path, int size);

// An 8-bit image holding its own copy of the pixels (they are read lazily, after the caller's
// buffer has gone).
vips::VImage image_from_copy(const void* data, size_t size, int width, int height, int bands);

// Fits an image into size × size and makes it 8-bit sRGB.
vips::VImage fit_for_output(vips::VImage image, int size);

}  // namespace quicklook
