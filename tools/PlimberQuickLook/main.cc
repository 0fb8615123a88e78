// PlimberQuickLook -t -s <size> -o <folder> <file>...
// The Linux stand-in for macOS's "qlmanage -t": see render_request.h for the command line and
// renderers.h for how each kind of file is drawn.
#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "render_request.h"
#include "renderers.h"

namespace {

bool is_video(const std::string& extension) {
  for (const char* video : {".mov", ".mp4", ".m4v", ".avi", ".3gp", ".3g2", ".mts", ".m2ts", ".mpg", ".mpeg",
                            ".mkv", ".webm", ".wmv"}) {
    if (extension == video) return true;
  }
  return false;
}

bool is_raw(const std::string& extension) {
  for (const char* raw :
       {".dng", ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".srw", ".orf", ".rw2",
        ".raf", ".pef", ".x3f", ".rwl", ".3fr", ".iiq", ".erf", ".mrw", ".dcr", ".kdc", ".mef", ".mos"}) {
    if (extension == raw) return true;
  }
  return false;
}

vips::VImage render(const std::filesystem::path& file, int size) {
  const std::string extension = quicklook::lower_extension(file);
  if (is_raw(extension)) {
    // The camera's own preview first: developing the raw data is a hundred times the work.
    if (auto preview = quicklook::render_raw_preview(file.string(), size)) return *preview;
    try {
      return quicklook::render_raw(file.string(), size);
    } catch (const std::runtime_error&) {
      // Most raw formats are TIFFs too: one that LibRaw cannot develop may still carry a picture
      // libvips reads.
    }
  }
  if (is_video(extension)) return quicklook::render_video_frame(file.string(), size);
  return quicklook::render_image(file.string(), size);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto request = quicklook::parse_render_request(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!request) {
    std::fprintf(stderr, "PlimberQuickLook: %s\n", error.c_str());
    return 2;
  }
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "PlimberQuickLook: libvips does not start\n");
    return 1;
  }
  vips_concurrency_set(1);
  int status = 0;
  for (const auto& name : request->files) {
    const std::filesystem::path file(name);
    const std::filesystem::path output =
        std::filesystem::path(request->output_folder) / (file.filename().string() + ".png");
    try {
      render(file, request->size).pngsave(output.c_str(), vips::VImage::option()->set("compression", 3));
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "PlimberQuickLook: %s: %s\n", name.c_str(), failure.what());
      status = 1;
    }
  }
  return status;
}
