#include <algorithm>
#include <optional>

#include "renderers.h"

namespace quicklook {

using vips::VImage;

VImage image_from_copy(const void* data, size_t size, int width, int height, int bands) {
  VipsImage* image = vips_image_new_from_memory_copy(data, size, width, height, bands, VIPS_FORMAT_UCHAR);
  if (!image) throw vips::VError();
  return VImage(image);
}

VImage fit_for_output(VImage image, int size) {
  if (std::max(image.width(), image.height()) != size) {
    image = image.resize(
        std::min(static_cast<double>(size) / image.width(), static_cast<double>(size) / image.height()));
  }
  image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

namespace {

bool is_heif(const std::string& path) {
  const std::string extension = lower_extension(path);
  return extension == ".heic" || extension == ".heif";
}

// A phone's HEIC carries a small picture of itself (320 px on an iPhone); for a thumbnail it is
// close enough to the size asked for, and decoding it is a hundred times less work than the
// 12-megapixel photo. Nothing when it is missing or too small.
std::optional<VImage> embedded_heif_thumbnail(const std::string& path, int size) {
  try {
    VImage small = VImage::heifload(path.c_str(), VImage::option()->set("thumbnail", true));
    if (std::max(small.width(), small.height()) * 5 < size * 4) return std::nullopt;
    return small.autorot();
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace

VImage render_image(const std::string& path, int size) {
  if (is_heif(path)) {
    if (auto small = embedded_heif_thumbnail(path, size)) return fit_for_output(*small, size);
  }
  // The thumbnail operation shrinks while it loads (and uses a HEIC's own thumbnail when that is
  // large enough); it applies the orientation tag by default.
  VImage image = VImage::thumbnail(path.c_str(), size, VImage::option()->set("height", size));
  return fit_for_output(image, size);
}

}  // namespace quicklook
