/*
 * Sorts files by the extension of their name alone, without opening them: each question is a
 * search in one or two of the constant tables below. Kind, thumbnail route and viewer preview are
 * looked up independently, so a new format has to be entered in every table that concerns it.
 * kDecoded shares no extension with kQuickLook or kRaw, which gives a name at most one thumbnail
 * route.
 */
#include "native/archive/media_types.h"

#include <algorithm>
#include <array>

#include "plimber/common/text.h"

namespace sorvena {

namespace {

// The entries must be lower-case and without the dot, as file_extension returns them; one in
// capitals would never match.
template <size_t N>
bool extension_in(std::string_view name, const std::array<std::string_view, N>& set) {
  auto extension = file_extension(name);
  return extension && std::find(set.begin(), set.end(), *extension) != set.end();
}

// The functions below add kRaw to the photos, the QuickLook route and the previews, so one entry
// here covers all three. dng is not in it and stands in those tables itself.
constexpr std::array<std::string_view, 23> kRaw = {"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2",
                                                   "srw", "orf", "rw2", "raf", "pef", "x3f", "rwl", "3fr",
                                                   "iiq", "erf", "mrw", "dcr", "kdc", "mef", "mos"};
constexpr std::array<std::string_view, 13> kPhotos = {"jpg", "jpeg", "png",  "gif",  "bmp",  "tif", "tiff",
                                                      "dng", "webp", "heic", "heif", "avif", "jxl"};
constexpr std::array<std::string_view, 13> kVideos = {"mov",  "mp4", "m4v",  "avi", "3gp",  "3g2", "mts",
                                                      "m2ts", "mpg", "mpeg", "mkv", "webm", "wmv"};
constexpr std::array<std::string_view, 8> kDecoded = {"jpg", "jpeg", "png",  "gif",
                                                      "bmp", "webp", "avif", "jxl"};
// Raw files (kRaw) go to the QuickLook tool as well: their embedded preview.
constexpr std::array<std::string_view, 18> kQuickLook = {"tif",  "tiff", "dng",  "heic", "heif", "mov",
                                                         "mp4",  "m4v",  "avi",  "3gp",  "3g2",  "mts",
                                                         "m2ts", "mpg",  "mpeg", "mkv",  "webm", "wmv"};
// Raw files (kRaw) too.
constexpr std::array<std::string_view, 7> kPreviewed = {"tif", "tiff", "dng", "heic", "heif", "avif", "jxl"};

}  // namespace

std::optional<std::string> file_extension(std::string_view name) {
  // The last dot decides: "clip.mov.part" gives "part" and is no video.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return plimber::ascii_lower(name.substr(dot + 1));
}

std::optional<std::string> archive_media_kind(std::string_view name) {
  if (extension_in(name, kPhotos) || extension_in(name, kRaw)) return "photo";
  if (extension_in(name, kVideos)) return "video";
  return std::nullopt;
}

bool is_decoder_thumbnail_supported(std::string_view name) { return extension_in(name, kDecoded); }
bool is_quicklook_thumbnail_supported(std::string_view name) {
  return extension_in(name, kQuickLook) || extension_in(name, kRaw);
}
bool can_generate_thumbnail(std::string_view name) {
  return is_decoder_thumbnail_supported(name) || is_quicklook_thumbnail_supported(name);
}
// avif and jxl are in kDecoded as well: their thumbnails are decoded in-process, yet the viewer
// still asks for a preview.
bool needs_viewer_preview(std::string_view name) {
  return extension_in(name, kPreviewed) || extension_in(name, kRaw);
}

}  // namespace sorvena
