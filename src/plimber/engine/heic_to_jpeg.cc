#include "plimber/common/file_handle.h"
#include "plimber/engine/heic_to_jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vips/vips8>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/file_flags.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/runner/text_command.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Same folder and stem with ".jpg"; when taken, stem_1.jpg, stem_2.jpg, ... (no content check).
fs::path free_jpeg_name(const fs::path& heic) {
  fs::path jpeg = heic;
  jpeg.replace_extension(".jpg");
  const size_t name_max = name_limit(heic.parent_path());
  fs::path target = jpeg;
  for (int n = 1; entry_exists(target); ++n) target = numbered_name(jpeg, n, name_max);
  return target;
}

// Permission bits and access and modification times of the HEIC onto the JPEG.
bool copy_attributes(const struct stat& from, int fd) {
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  return ::fchmod(fd, from.st_mode & 07777) == 0 && ::futimens(fd, times) == 0;
}

bool vips_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = VIPS_INIT("plimber-backend") == 0;
    // A converted HEIC is deleted and the same name may hold another photo later in the run:
    // a cached load by file name would hand back the old pixels.
    if (ready) vips_cache_set_max(0);
  });
  return ready;
}

// libheif applies the HEIF rotation and mirroring while decoding and the loader drops the EXIF
// orientation, so autorot only settles the tag: the pixels are turned exactly once.
std::optional<fs::path> convert_with_vips(const fs::path& heic, const fs::path& target) {
  if (!vips_ready()) return std::nullopt;
  struct stat st;
  if (::stat(heic.c_str(), &st) != 0) return std::nullopt;
  try {
    vips::VImage image =
        vips::VImage::heifload(heic.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    image = image.autorot();
    // Metadata (EXIF, XMP, ICC profile) is kept: the saver strips nothing unless told to.
    std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
        image.jpegsave_buffer(vips::VImage::option()->set("Q", 90)),
        [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
    size_t size = 0;
    const void* data = vips_blob_get(blob.get(), &size);
    PartialFile out(target);
    if (!write_all(out.fd(), data, size) || !copy_attributes(st, out.fd())) return std::nullopt;
    out.commit(false);
  } catch (const vips::VError&) {
    return std::nullopt;
  } catch (const Error&) {
    return std::nullopt;
  }
  return target;
}

std::optional<fs::path> convert_with_sips(const fs::path& heic, const fs::path& target) {
  struct stat st;
  if (::stat(heic.c_str(), &st) != 0) return std::nullopt;
  try {
    // sips writes a hidden temporary name; only a finished JPEG gets the media name.
    PartialFile out(target);
    const CommandResult result =
        run_text_command({"sips", "-s", "format", "jpeg", heic.native(), "--out", out.path().native()});
    // The temporary file exists from the start, so "sips wrote its output" means it is not empty.
    struct stat written;
    if (result.exit_code != 0 || ::stat(out.path().c_str(), &written) != 0 || !S_ISREG(written.st_mode) ||
        written.st_size == 0)
      return std::nullopt;
    // sips may have replaced the file the lock was taken on; the attributes go by name.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(out.path().c_str(), st.st_mode & 07777) != 0 ||
        ::utimensat(AT_FDCWD, out.path().c_str(), times, 0) != 0)
      return std::nullopt;
    copy_file_flags(out.path(), st);
    // The HEIC goes once the JPEG is renamed: the file under the name must be on disk first, and
    // it may not be the one the lock was taken on.
    const int written_fd = ::open(out.path().c_str(), O_RDONLY | O_CLOEXEC);
    const bool on_disk = written_fd >= 0 && ::fsync(written_fd) == 0;
    if (written_fd >= 0) ::close(written_fd);
    if (!on_disk) return std::nullopt;
    out.commit(false);
  } catch (const Error&) {
    return std::nullopt;
  }
  return target;
}

}  // namespace

std::optional<fs::path> convert_heic_to_jpeg(const Host& host, const fs::path& path) {
  const std::string extension = ascii_lower(path.extension().native());
  if (extension != ".heic" && extension != ".heif") return path;
  const fs::path target = free_jpeg_name(path);
  std::optional<fs::path> jpeg;
  switch (host.os) {
    case Os::macos:
      jpeg = convert_with_sips(path, target);
      break;
    case Os::linux:
      jpeg = convert_with_vips(path, target);
      break;
    case Os::windows:
      break;
  }
  // The JPEG is complete under its name; only now may the original go.
  if (jpeg) ::unlink(path.c_str());
  return jpeg;
}

}  // namespace plimber
