/*
 * Asks the date sources in turn and takes the first answer. media_created_at picks the embedded
 * reader by the host's system, then tries sidecars and the name, and ends with the modification
 * time, so it returns a date or throws. The steps are also functions of their own, for callers
 * that need only part of the chain.
 */
#include "plimber/media/capture_date.h"

#include <chrono>
#include <system_error>

#include "fmt/format.h"
#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/media/file_name_date.h"
#include "plimber/media/image_metadata_date.h"
#include "plimber/media/libav_loader.h"
#include "plimber/media/macos_capture_date.h"
#include "plimber/media/media_file.h"
#include "plimber/media/sidecar_dates.h"
#include "plimber/media/sidecar_files.h"
#include "plimber/media/video_metadata_date.h"

namespace plimber {

namespace fs = std::filesystem;

std::optional<CaptureDate> embedded_capture_date(const fs::path& path) {
  const auto kind = classify_file(path);
  if (!kind) return std::nullopt;
  // exiv2 misreads QuickTime files, so videos go to libavformat only.
  return *kind == "video" ? video_metadata_date(path) : image_metadata_date(path);
}

CaptureDate modification_time_date(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) {
    throw Error(fmt::format("Не удалось прочитать время изменения файла {}: {}", printable_path(path),
                            os_error_text(ec.value())));
  }
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  int64_t seconds = micros / 1000000;
  int64_t fraction = micros % 1000000;
  // Division rounds towards zero, so a time before 1970 leaves a negative remainder. At -1500000
  // microseconds, -1 and -500000 become -2 seconds and 500000.
  if (fraction < 0) {
    fraction += 1000000;
    seconds -= 1;
  }
  return CaptureDate{local_time_from_epoch(seconds, static_cast<int>(fraction)), kModificationTimeLabel};
}

std::optional<CaptureDate> sidecar_or_name_date(const fs::path& path, const SidecarFiles* sidecars) {
  // With no list or an empty one, the name is asked at once.
  if (sidecars != nullptr && !sidecars->empty()) {
    const std::string& text = path.native();
    // The list's order is the order of preference; a sidecar that yields no date passes the turn
    // to the next.
    for (const std::string& xmp : sidecars->xmp_sidecars(text)) {
      if (auto date = xmp_sidecar_date(xmp)) return date;
    }
    for (const TakeoutCandidate& json : sidecars->takeout_sidecars(text)) {
      if (auto date = takeout_sidecar_date(json)) return date;
    }
  }
  return file_name_date(path.filename().native());
}

CaptureDate media_created_at(const Host& host, const fs::path& path, const SidecarFiles* sidecars) {
  std::optional<CaptureDate> date;
  switch (host.os) {
    case Os::macos:
      date = macos_embedded_date(host, path);
      break;
    case Os::linux:
      date = embedded_capture_date(path);
      break;
    case Os::windows:
      break;
  }
  if (!date) date = sidecar_or_name_date(path, sidecars);
  // Comes after the name, so on macOS a date in the name beats the index's file dates.
  if (!date && host.os == Os::macos) date = macos_index_file_date(host, path);
  // The only step here without an empty answer: it throws Error when the file's time cannot be
  // read.
  return date ? *date : modification_time_date(path);
}

void start_loading_video_reader(const Host& host, const std::filesystem::path& video) {
  if (host.os == Os::linux && video_date_needs_libav(video)) start_loading_libav();
}

}  // namespace plimber
