#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "renderers.h"

namespace quicklook {

using vips::VImage;

namespace {

[[noreturn]] void fail(const std::string& what, int code) {
  throw std::runtime_error(what + ": " + libraw_strerror(code));
}

// LibRaw's flip (0 none, 3 half turn, 5 a quarter turn counter-clockwise, 6 clockwise) as the
// turn that makes the preview upright: previews are stored as the sensor saw them.
VImage upright(VImage image, int flip) {
  switch (flip) {
    case 3:
      return image.rot(VIPS_ANGLE_D180);
    case 5:
      return image.rot(VIPS_ANGLE_D270);
    case 6:
      return image.rot(VIPS_ANGLE_D90);
    default:
      return image;
  }
}

}  // namespace

std::optional<VImage> render_raw_preview(const std::string& path, int size) {
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return std::nullopt;
  if (raw->unpack_thumb() != LIBRAW_SUCCESS) return std::nullopt;
  int rc = LIBRAW_SUCCESS;
  libraw_processed_image_t* thumb = raw->dcraw_make_mem_thumb(&rc);
  if (!thumb) return std::nullopt;
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(
      thumb, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
  VImage image;
  try {
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
      // Decoded into memory at once: libvips reads lazily, and the buffer is LibRaw's.
      VipsImage* decoded = nullptr;
      if (vips_jpegload_buffer(thumb->data, thumb->data_size, &decoded, "access", VIPS_ACCESS_SEQUENTIAL,
                               nullptr) != 0)
        return std::nullopt;
      image = VImage(decoded).copy_memory();
      // A JPEG preview that carries its own orientation is turned by it; otherwise by the raw's.
      if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
        image = image.autorot();
      } else {
        image = upright(image, raw->imgdata.sizes.flip);
      }
    } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->bits == 8 &&
               (thumb->colors == 3 || thumb->colors == 1)) {
      image =
          upright(image_from_copy(thumb->data, thumb->data_size, thumb->width, thumb->height, thumb->colors),
                  raw->imgdata.sizes.flip);
    } else {
      return std::nullopt;
    }
  } catch (const vips::VError&) {
    return std::nullopt;
  }
  // A preview much smaller than asked for (an old camera's 160 px thumbnail) looks blurred.
  if (std::max(image.width(), image.height()) * 2 < size) return std::nullopt;
  return fit_for_output(image, size);
}

VImage render_raw(const std::string& path, int size) {
  auto raw = std::make_unique<LibRaw>();
  int rc = raw->open_file(path.c_str());
  if (rc != LIBRAW_SUCCESS) fail("cannot open raw photo", rc);
  // Half size skips demosaicing and is four times less work; fine as long as it stays larger
  // than the picture asked for.
  const int shorter_half = std::min(raw->imgdata.sizes.width, raw->imgdata.sizes.height) / 2;
  raw->imgdata.params.half_size = shorter_half >= size ? 1 : 0;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  if ((rc = raw->unpack()) != LIBRAW_SUCCESS) fail("cannot read raw data", rc);
  if ((rc = raw->dcraw_process()) != LIBRAW_SUCCESS) fail("cannot develop raw data", rc);
  // The developed image is already turned by the camera's orientation.
  libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&rc);
  if (!developed) fail("cannot develop raw data", rc);
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(
      developed, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
  if (developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 8 || developed->colors != 3)
    throw std::runtime_error("unexpected developed raw format");
  // A copy: the pixels are read lazily, after LibRaw's buffer has gone.
  VImage image = image_from_copy(developed->data, developed->data_size, developed->width,
                                              developed->height, developed->colors);
  return fit_for_output(image, size);
}

}  // namespace quicklook
