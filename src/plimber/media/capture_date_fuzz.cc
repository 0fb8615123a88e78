// libFuzzer target: any bytes, saved under every photo and video extension, must give a date or
// nothing from the embedded-metadata reader, never a crash, a hang or an escaping exception.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "plimber/media/capture_date.h"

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
  static const char* const kExtensions[] = {".jpg",  ".jpeg", ".png",  ".heic", ".heif", ".tif",
                                            ".tiff", ".dng",  ".webp", ".mov",  ".mp4",  ".m4v"};
  for (const char* extension : kExtensions) {
    const std::filesystem::path file = scratch_folder() / (std::string("input") + extension);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto date = plimber::embedded_capture_date(file);
    if (date && (date->time.year < 1900 || date->label.empty())) abort();
  }
  return 0;
}
