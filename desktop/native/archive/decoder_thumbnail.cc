#include "native/archive/decoder_thumbnail.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "native/archive/cache_file.h"

namespace sorvena {

namespace {

using vips::VImage;

// 8-bit sRGB with exactly three bands: grey is widened, 16-bit samples reduced, CMYK converted,
// and an alpha channel dropped as it is (its colour values stay what the file stored).
VImage to_rgb8(VImage image) {
  image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

VImage scaled(const std::filesystem::path& source, const VImage& header, PixelSize size) {
  if (!header.has_alpha()) {
    // Shrink-on-load; FORCE takes both sides as computed, so the rounding is ours.
    return VImage::thumbnail(source.c_str(), size.width, VImage::option()
                                                             ->set("height", size.height)
                                                             ->set("size", VIPS_SIZE_FORCE)
                                                             ->set("no_rotate", true));
  }
  // The thumbnail operation premultiplies alpha while it scales, which would blacken the colour
  // of transparent pixels; dropping alpha first keeps them as stored.
  VImage rgb = to_rgb8(VImage::new_from_file(source.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)));
  const double h_scale = static_cast<double>(size.width) / rgb.width();
  const double v_scale = static_cast<double>(size.height) / rgb.height();
  return rgb.resize(h_scale, VImage::option()->set("vscale", v_scale));
}

}  // namespace

bool vips_started() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = VIPS_INIT("sorvena-desktop") == 0;
    // Each file is read once; a cache of operations would only hold memory (and stale pixels of a
    // file rewritten under the same name).
    if (ready) vips_cache_set_max(0);
    // The worker pool already keeps every processor busy with one file each; threads of libvips'
    // own on top only contend with them.
    if (ready) vips_concurrency_set(1);
  });
  return ready;
}

PixelSize fit_into_square(int width, int height, int box) {
  const double factor = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
  return {std::max(1, static_cast<int>(std::lround(width * factor))),
          std::max(1, static_cast<int>(std::lround(height * factor)))};
}

bool make_decoder_thumbnail(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (!vips_started()) return false;
  try {
    VImage header = VImage::new_from_file(source.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    if (header.width() <= 0 || header.height() <= 0) return false;
    VImage thumbnail = to_rgb8(scaled(source, header, fit_into_square(header.width(), header.height(), kThumbnailSize)));
    std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
        thumbnail.jpegsave_buffer(
            VImage::option()->set("Q", 78)->set("interlace", false)->set("strip", true)),
        [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
    size_t size = 0;
    const void* data = vips_blob_get(blob.get(), &size);
    return write_cache_file(target, data, size);
  } catch (const vips::VError&) {
    return false;
  }
}

}  // namespace sorvena
