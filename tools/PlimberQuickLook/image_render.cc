#include <algorithm>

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

VImage render_image(const std::string& path, int size) {
  // The thumbnail operation shrinks while it loads (and uses a HEIC's own thumbnail when that is
  // large enough); it applies the orientation tag by default.
  VImage image = VImage::thumbnail(path.c_str(), size, VImage::option()->set("height", size));
  return fit_for_output(image, size);
}

}  // namespace quicklook
