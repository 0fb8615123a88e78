#include "plimber/media/video_metadata_date.h"

#include <memory>
#include <mutex>
#include <string>

#include "plimber/media/libav_loader.h"
#include "plimber/media/metadata_time.h"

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

}  // namespace

std::optional<CaptureDate> video_metadata_date(const std::filesystem::path& path) {
  const Libav* av = ready_libav();
  if (av == nullptr) return std::nullopt;
  // Only the QuickTime demuxer, only local files: a damaged file is never probed as some other
  // format, and neither the name nor references inside the file can reach another protocol.
  const AVInputFormat* quicktime = av->av_find_input_format("mov");
  if (quicktime == nullptr) return std::nullopt;
  AVDictionary* options = nullptr;
  av->av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  std::string url = "file:" + path.string();
  int rc = av->avformat_open_input(&raw, url.c_str(), quicktime, &options);
  av->av_dict_free(&options);
  if (rc < 0 || raw == nullptr) return std::nullopt;
  auto close = [av](AVFormatContext* context) { av->avformat_close_input(&context); };
  std::unique_ptr<AVFormatContext, decltype(close)> context(raw, close);

  if (const char* value = metadata_value(*av, *context, "com.apple.quicktime.creationdate")) {
    if (auto t = metadata_clock_reading(value)) return CaptureDate{*t, "quicktime_creationdate"};
  }
  if (const char* value = metadata_value(*av, *context, "creation_time")) {
    if (auto iso = parse_iso_time(value)) {
      int64_t moment = epoch_from_utc(iso->time) - int64_t{iso->offset_minutes.value_or(0)} * 60;
      LocalTime local = local_time_from_epoch(moment);
      if (local.year >= kEarliestCaptureYear) return CaptureDate{local, "quicktime_mvhd"};
    }
  }
  return std::nullopt;
}

}  // namespace plimber
