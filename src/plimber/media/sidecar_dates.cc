/*
 * Turns the sidecar file beside a photo or video into a labelled capture date. Both file readers
 * first load the whole file through one size-limited read, then hand its text to a parser: the XMP
 * packet reader or the Takeout JSON reader. The JSON reader also stands alone, so text can be
 * dated without a file. Every failure on the way ends as an empty result.
 */
#include "plimber/media/sidecar_dates.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "plimber/common/file_handle.h"
#include "plimber/media/image_metadata_date.h"
#include "plimber/media/metadata_time.h"

namespace plimber {

namespace {

// Real sidecars are a few kilobytes; a larger file is something else under a sidecar's name.
constexpr size_t kLargestSidecar = 4 << 20;

// The limit is checked on the bytes actually read, so at most one buffer beyond it is held before
// giving up. A folder can be opened read-only, but its read fails and gives nothing.
std::optional<std::string> read_small_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kLargestSidecar) return std::nullopt;
  }
  return text;
}

// Takes a JSON integer or a string that is a number from first to last character: "1557644889"
// passes, while "155764488x", 1.5 and a string too large for 64 bits do not.
std::optional<int64_t> whole_seconds(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

}  // namespace

std::optional<CaptureDate> xmp_sidecar_date(const std::string& path) {
  const auto packet = read_small_file(path);
  if (!packet) return std::nullopt;
  auto date = xmp_packet_date(*packet);
  if (!date) return std::nullopt;
  date->label = kXmpSidecarLabel;
  return date;
}

std::optional<CaptureDate> takeout_json_date(std::string_view text, std::string_view expected_title) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which is not an object
  // and so fails the next check.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  if (!expected_title.empty()) {
    const auto title = json.find("title");
    // Only a title that is present, is a string and differs rejects the file; the comparison is
    // exact, case included.
    if (title != json.end() && title->is_string() && title->get_ref<const std::string&>() != expected_title)
      return std::nullopt;
  }
  const auto taken = json.find("photoTakenTime");
  if (taken == json.end() || !taken->is_object()) return std::nullopt;
  const auto timestamp = taken->find("timestamp");
  if (timestamp == taken->end()) return std::nullopt;
  const auto seconds = whole_seconds(*timestamp);
  // 0 is what Takeout writes for a photo it knows no time of.
  if (!seconds || *seconds <= 0) return std::nullopt;
  const LocalTime local = local_time_from_epoch(*seconds);
  // The year is checked after the conversion, so it is the local year that counts.
  if (local.year < kEarliestCaptureYear) return std::nullopt;
  return CaptureDate{local, kTakeoutLabel};
}

std::optional<CaptureDate> takeout_sidecar_date(const TakeoutCandidate& candidate) {
  const auto text = read_small_file(candidate.path);
  if (!text) return std::nullopt;
  return takeout_json_date(*text, candidate.name_was_cut ? std::string_view(candidate.original_name) : "");
}

}  // namespace plimber
