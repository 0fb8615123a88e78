/*
 * Finds a capture date by running macOS command-line tools and parsing what they print.
 * tool_output folds a failed start and a non-zero exit into nullopt, so callers simply try the
 * next source; parse_sips_output and parse_mdls_value do the same for text they cannot read. The
 * first reading that parses is returned with a label naming its source.
 */
#include "plimber/media/macos_capture_date.h"

#include <array>
#include <string>

#include "plimber/common/text.h"
#include "plimber/media/date_helper.h"
#include "plimber/media/media_file.h"
#include "plimber/runner/text_command.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Entries are lower case with the dot, the form extension_of returns.
constexpr std::array<std::string_view, 8> kSipsExtensions = {".jpg",  ".jpeg", ".png",  ".heic",
                                                             ".heif", ".tif",  ".tiff", ".dng"};
// The index's EXIF key is the file's own metadata; the other two are mostly when the file was made.
constexpr std::array<const char*, 1> kEmbeddedIndexKeys = {"kMDItemEXIFDateTimeOriginal"};
// index_date tries keys in array order, so the content date wins over the file system date.
constexpr std::array<const char*, 2> kFileIndexKeys = {"kMDItemContentCreationDate", "kMDItemFSCreationDate"};

// The tool's standard output when it started and exited 0.
std::optional<std::string> tool_output(const Host& host, const Command& command) {
  TextCommandOptions options;
  options.env = host.env;
  options.error_stream = ErrorStream::discarded;
  try {
    CommandResult result = run_text_command(command, options);
    if (result.exit_code != 0) return std::nullopt;
    return std::move(result.output);
  } catch (const CommandStartError&) {
    return std::nullopt;
  }
}

// Checks the shape only, a sign and four digits; "+9999" passes, since the offset is dropped
// anyway.
bool is_offset(std::string_view text) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return false;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool sips_reads(const fs::path& path) {
  const std::string extension = extension_of(path);
  for (std::string_view candidate : kSipsExtensions) {
    if (extension == candidate) return true;
  }
  return false;
}

std::optional<LocalTime> parse_sips_output(std::string_view output) {
  size_t start = 0;
  // Setting start to end + 1 goes past size() after the last line, which ends the loop even
  // without a final newline.
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string line = trim(output.substr(start, end - start));
    start = end + 1;
    if (!starts_with(line, "creation:")) continue;
    // Nine is the length of "creation:".
    const std::string value = trim(std::string_view(line).substr(9));
    // A value that neither parser accepts, such as "<nil>", does not end the search; later lines
    // are still read.
    if (auto t = parse_colon_time(value)) return t;
    if (auto t = parse_hyphen_time(value)) return t;
  }
  return std::nullopt;
}

std::optional<LocalTime> parse_mdls_value(std::string_view output) {
  const std::string value = trim(output);
  if (value.empty() || value == "(null)") return std::nullopt;
  std::string_view text = value;
  // 19 characters of clock reading, one space and five of offset make 25.
  if (text.size() == 25 && text[19] == ' ' && is_offset(text.substr(20))) {
    if (auto t = parse_hyphen_time(text.substr(0, 19))) return t;
  }
  return parse_hyphen_time(text);
}

// Runs mdls once per key and stops at the first value that parses; the key itself becomes the
// label.
template <size_t N>
std::optional<CaptureDate> index_date(const Host& host, const fs::path& path,
                                      const std::array<const char*, N>& keys) {
  for (const char* key : keys) {
    auto output = tool_output(host, {"mdls", "-raw", "-name", key, path.string()});
    if (!output) continue;
    if (auto t = parse_mdls_value(*output)) return CaptureDate{*t, key};
  }
  return std::nullopt;
}

std::optional<CaptureDate> macos_embedded_date(const Host& host, const fs::path& path) {
  // Unlike the tools below, the helper is not run through tool_output, so an exception from it
  // reaches the caller.
  if (auto date = date_helper_capture_date(host, path)) return date;

  if (sips_reads(path)) {
    if (auto output = tool_output(host, {"sips", "-g", "creation", path.string()})) {
      if (auto t = parse_sips_output(*output)) return CaptureDate{*t, "sips_creation"};
    }
  }
  return index_date(host, path, kEmbeddedIndexKeys);
}

std::optional<CaptureDate> macos_index_file_date(const Host& host, const fs::path& path) {
  return index_date(host, path, kFileIndexKeys);
}

}  // namespace plimber
