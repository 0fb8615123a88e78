#include "plimber/common/file_handle.h"
#include "plimber/engine/heic_to_jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_flags.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/vips_loader.h"
#include "plimber/media/media_file.h"
#include "plimber/runner/text_command.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Same folder and stem with ".jpg"; when taken, stem_1.jpg, stem_2.jpg, ...
struct JpegNames {
  fs::path free;                 // the first one not taken
  std::vector<fs::path> taken;  // the ones before it
};

JpegNames jpeg_names(const fs::path& heic) {
  fs::path jpeg = heic;
  jpeg.replace_extension(".jpg");
  const size_t name_max = name_limit(heic.parent_path());
  JpegNames names{jpeg, {}};
  for (int n = 1; entry_exists(names.free); ++n) {
    names.taken.push_back(names.free);
    names.free = numbered_name(jpeg, n, name_max);
  }
  return names;
}

// A taken name that holds exactly the JPEG just made: this photo's own, from a run that ended
// between its conversion and its journal row. The conversion is deterministic, so the same HEIC
// gives the same bytes.
std::optional<fs::path> same_jpeg(const PartialFile& made, const std::vector<fs::path>& taken) {
  struct stat own;
  if (taken.empty() || ::stat(made.path().c_str(), &own) != 0) return std::nullopt;
  std::optional<std::string> own_hash;
  for (const fs::path& name : taken) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != own.st_size) continue;
    try {
      if (!own_hash) own_hash = hash_file(made.path()).sha256;
      if (hash_file(name).sha256 == *own_hash) return name;
    } catch (const Error&) {
      // Unreadable: never taken as the same picture.
    }
  }
  return std::nullopt;
}

// Permission bits and access and modification times of the HEIC onto the JPEG.
bool copy_attributes(const struct stat& from, int fd) {
  const struct timespec times[2] = {from.st_atim, from.st_mtim};
  return ::fchmod(fd, from.st_mode & 07777) == 0 && ::futimens(fd, times) == 0;
}

// libvips loaded and set up for the conversions; nullptr when it is not there.
const Vips* ready_vips() {
  static std::once_flag once;
  const Vips* v = vips();
  if (v == nullptr) return nullptr;
  // A converted HEIC is deleted and the same name may hold another photo later in the run:
  // a cached load by file name would hand back the old pixels.
  std::call_once(once, [v] { v->vips_cache_set_max(0); });
  return v;
}

// libheif applies the HEIF rotation and mirroring while decoding and the loader drops the EXIF
// orientation, so autorot only settles the tag: the pixels are turned exactly once.
std::optional<PartialFile> convert_with_vips(const fs::path& heic, const fs::path& target) {
  const Vips* v = ready_vips();
  if (v == nullptr) return std::nullopt;
  struct stat st;
  if (::stat(heic.c_str(), &st) != 0) return std::nullopt;
  auto unref = [v](VipsImage* image) { v->g_object_unref(image); };
  using Image = std::unique_ptr<VipsImage, decltype(unref)>;
  auto failed = [v] {
    v->vips_error_clear();  // the message would only pile up in libvips' error buffer
    return std::nullopt;
  };

  VipsImage* raw = nullptr;
  if (v->vips_heifload(heic.c_str(), &raw, "access", VIPS_ACCESS_SEQUENTIAL, nullptr) != 0) return failed();
  const Image loaded(raw, unref);
  raw = nullptr;
  if (v->vips_autorot(loaded.get(), &raw, nullptr) != 0) return failed();
  const Image upright(raw, unref);
  // Metadata (EXIF, XMP, ICC profile) is kept: the saver strips nothing unless told to.
  void* data = nullptr;
  size_t size = 0;
  if (v->vips_jpegsave_buffer(upright.get(), &data, &size, "Q", 90, nullptr) != 0) return failed();
  const std::unique_ptr<void, decltype(v->g_free)> jpeg(data, v->g_free);
  try {
    PartialFile out(target);
    if (!write_all(out.fd(), jpeg.get(), size) || !copy_attributes(st, out.fd())) return std::nullopt;
    return out;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<PartialFile> convert_with_sips(const fs::path& heic, const fs::path& target) {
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
    out.set_flushed();
    return out;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<fs::path> convert_heic_to_jpeg(const Host& host, const fs::path& path) {
  if (!is_heic_path(path)) return path;
  const JpegNames names = jpeg_names(path);
  std::optional<PartialFile> made = [&]() -> std::optional<PartialFile> {
    switch (host.os) {
      case Os::macos:
        return convert_with_sips(path, names.free);
      case Os::linux:
        return convert_with_vips(path, names.free);
      case Os::windows:
        break;
    }
    return std::nullopt;
  }();
  if (!made) return std::nullopt;
  fs::path jpeg = names.free;
  if (auto own = same_jpeg(*made, names.taken)) {
    jpeg = *own;  // the copy just made goes with `made`
  } else {
    try {
      made->commit(false);
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  // The JPEG is complete under its name; only now may the original go.
  ::unlink(path.c_str());
  return jpeg;
}

}  // namespace plimber
