// The decoder route of the thumbnail cache, in-process with libvips: the first image of the file
// (format found from its content) fitted into 360 × 360 with its aspect ratio kept (each side
// rounded, at least 1; small images are enlarged), as stored (no orientation applied), as 8-bit
// RGB with any alpha channel dropped without compositing, saved as a baseline JPEG at quality 78.
// JPEG and WebP are shrunk while they load, so a 12-megapixel photo is never decoded whole.
// The JPEG is written under a hidden temporary name and renamed into place: a crash or a failed
// encode never leaves a partial file that later requests would take as finished. Thread-safe.
#pragma once

#include <filesystem>

namespace sorvena {

// The box of every archive thumbnail, whichever route makes it.
inline constexpr int kThumbnailSize = 360;

// The size of a width × height image fitted into a box × box square.
struct PixelSize {
  int width = 0;
  int height = 0;
};
PixelSize fit_into_square(int width, int height, int box);

// Writes the thumbnail of `source` to `target` (replacing it). False on any failure: the file is
// not an image, is damaged, or the target cannot be written.
bool make_decoder_thumbnail(const std::filesystem::path& source, const std::filesystem::path& target);

// libvips set up for the shell, once per process; false when it cannot start.
bool vips_started();

}  // namespace sorvena
