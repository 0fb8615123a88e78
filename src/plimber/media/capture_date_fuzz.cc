// libFuzzer target: any bytes, saved under the photo and video extensions of each reader, must give
// a date or nothing from the embedded-metadata reader, never a crash, a hang or an escaping
// exception; and so must the same bytes as a file name, an XMP sidecar or a Takeout JSON.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "plimber/media/capture_date.h"
#include "plimber/media/file_name_date.h"
#include "plimber/media/image_metadata_date.h"
#include "plimber/media/sidecar_dates.h"

namespace {

const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "capture-date-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {
      ".jpg", ".jpeg", ".png", ".heic", ".heif", ".tif", ".tiff", ".dng", ".webp", ".cr2", ".nef", ".avif",
      ".gif", ".bmp",  ".mov", ".mp4",  ".m4v",  ".3gp", ".avi",  ".mkv", ".webm", ".wmv", ".mts", ".mpg"};
  for (const char* extension : kExtensions) {
    const std::filesystem::path file = scratch_folder() / (std::string("input") + extension);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto date = plimber::embedded_capture_date(file);
    if (date && (date->time.year < 1900 || date->label.empty())) abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto date = plimber::file_name_date(text); date && date->time.year < plimber::kEarliestNameYear)
    abort();
  if (auto date = plimber::takeout_json_date(text); date && date->time.year < 1900) abort();
  if (auto date = plimber::xmp_packet_date(text); date && date->time.year < 1900) abort();
  return 0;
}
