#include "plimber/media/video_metadata_date.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "plimber/media/asf_creation_date.h"
#include "plimber/media/libav_loader.h"
#include "plimber/media/media_file.h"
#include "plimber/media/local_time.h"
#include "plimber/media/metadata_time.h"
#include "plimber/media/quicktime_keys.h"

namespace plimber {

namespace {

constexpr size_t kLargestLibavAllocation = size_t{256} << 20;

// libav loaded and set up for the process; nullptr when it is not there.
const Libav* ready_libav() {
  static std::once_flag once;
  const Libav* av = libav();
  if (av == nullptr) return nullptr;
  std::call_once(once, [av] {
    av->av_log_set_level(AV_LOG_QUIET);
    // A damaged header can ask for a gigabyte in one piece (a key count, a sample table) from a
    // file of a few kilobytes. Real sample tables of a many-hour movie stay far below this.
    av->av_max_alloc(kLargestLibavAllocation);
  });
  return av;
}

const char* metadata_value(const Libav& av, const AVFormatContext& context, const char* key) {
  const AVDictionaryEntry* entry = av.av_dict_get(context.metadata, key, nullptr, 0);
  return entry && entry->value ? entry->value : nullptr;
}

// One metadata key libav reports and how its value is read: a clock reading as written, or a UTC
// moment turned into local time.
struct DateTag {
  const char* key = nullptr;
  const char* label = nullptr;
  bool utc = false;
};

struct VideoContainer {
  std::array<const char*, 5> extensions;
  const char* demuxer;
  std::array<DateTag, 2> tags;
};

// What each container's demuxer reports (QuickTime, MP4 and 3GP are read without libav, below).
// AVI: the RIFF IDIT date (libav's "creation_time", a
// camera's clock as written) and the INFO ICRD ("date"). Matroska's DateUTC comes as UTC
// "creation_time"; MPEG streams rarely carry any. WMV is read without libav (asf_creation_date.h).
constexpr VideoContainer kContainers[] = {
    {{".avi"}, "avi", {DateTag{"creation_time", "riff_idit", false}, DateTag{"date", "riff_icrd", false}}},
    {{".mkv", ".webm"}, "matroska", {DateTag{"creation_time", "matroska_date_utc", true}}},
    {{".mts", ".m2ts"}, "mpegts", {DateTag{"creation_time", "libav_creation_time", true}}},
    {{".mpg", ".mpeg"}, "mpeg", {DateTag{"creation_time", "libav_creation_time", true}}},
};

const VideoContainer* container_of(const std::string& extension) {
  for (const VideoContainer& container : kContainers) {
    for (const char* known : container.extensions) {
      if (known != nullptr && extension == known) return &container;
    }
  }
  return nullptr;
}

// An ISO time, or libav's "2024-05-01 13:45:10", read as UTC (its offset applied when it has one).
std::optional<LocalTime> utc_reading(const char* value) {
  std::optional<IsoTime> iso = parse_iso_time(value);
  if (!iso) {
    if (auto plain = metadata_clock_reading(value)) iso = IsoTime{*plain, std::nullopt};
  }
  if (!iso) return std::nullopt;
  const int64_t moment = epoch_from_utc(iso->time) - int64_t{iso->offset_minutes.value_or(0)} * 60;
  const LocalTime local = local_time_from_epoch(moment);
  if (local.year < kEarliestCaptureYear) return std::nullopt;
  return local;
}

// QuickTime, MP4 and 3GP, from their boxes: the key's clock as written (or its day alone), then
// the movie header's UTC time in local time.
std::optional<CaptureDate> quicktime_date(const std::filesystem::path& path) {
  const std::optional<QuickTimeTimes> times = quicktime_times(path);
  if (!times) return std::nullopt;
  if (times->creation_date) {
    if (auto date = metadata_clock_reading(*times->creation_date)) return CaptureDate{*date, "quicktime_creationdate"};
    if (auto day = xmp_date_reading(*times->creation_date)) return CaptureDate{*day, "quicktime_creationdate"};
  }
  if (times->movie_header_utc) {
    const LocalTime local = local_time_from_epoch(*times->movie_header_utc);
    if (local.year >= kEarliestCaptureYear) return CaptureDate{local, "quicktime_mvhd"};
  }
  return std::nullopt;
}

}  // namespace

bool video_date_needs_libav(const std::filesystem::path& path) {
  return container_of(extension_of(path)) != nullptr;
}

std::optional<CaptureDate> video_metadata_date(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  if (extension == ".wmv") return asf_creation_date(path);
  if (is_quicktime_path(path)) return quicktime_date(path);
  const VideoContainer* container = container_of(extension);
  if (container == nullptr) return std::nullopt;
  const Libav* av = ready_libav();
  if (av == nullptr) return std::nullopt;
  // Only the container's own demuxer, only local files: a damaged file is never probed as some
  // other format, and neither the name nor references inside the file can reach another protocol.
  const AVInputFormat* format = av->av_find_input_format(container->demuxer);
  if (format == nullptr) return std::nullopt;
  AVDictionary* options = nullptr;
  av->av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  std::string url = "file:" + path.string();
  int rc = av->avformat_open_input(&raw, url.c_str(), format, &options);
  av->av_dict_free(&options);
  if (rc < 0 || raw == nullptr) return std::nullopt;
  auto close = [av](AVFormatContext* context) { av->avformat_close_input(&context); };
  std::unique_ptr<AVFormatContext, decltype(close)> context(raw, close);

  for (const DateTag& tag : container->tags) {
    if (tag.key == nullptr) break;
    const char* value = metadata_value(*av, *context, tag.key);
    if (value == nullptr) continue;
    if (auto date = tag.utc ? utc_reading(value) : metadata_clock_reading(value))
      return CaptureDate{*date, tag.label};
    // A RIFF ICRD often names the day alone.
    if (!tag.utc) {
      if (auto day = xmp_date_reading(value)) return CaptureDate{*day, tag.label};
    }
  }
  return std::nullopt;
}

}  // namespace plimber
