#include <libraw/libraw.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "renderers.h"

namespace quicklook {

using vips::VImage;

namespace {

[[noreturn]] void fail(const std::string& what, int code) {
  throw std::runtime_error(what + ": " + libraw_strerror(code));
}

}  // namespace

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
