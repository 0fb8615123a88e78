/*
 * Turns a helper's text output into one record per listed file, in a single forward pass.
 * for_each_line cuts the text into lines, a LISTED line appends a record, and a later result line
 * finds that record by path through a map of indexes and overwrites its outcome. A result line
 * that comes before its LISTED line therefore changes nothing.
 */
#include "plimber/staging/device_listing.h"

#include <charconv>
#include <map>
#include <optional>

#include "plimber/common/text.h"

namespace plimber {

namespace {

// A last line without a line end is still passed on, and a final newline adds no empty line:
// "a\r\n\nb" gives "a", "" and "b". The views point into `text`.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    start = end + 1;
  }
}

// The next space-separated word, taken off the front of `rest`.
std::string_view take_word(std::string_view& rest) {
  const size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

// The whole word must be a number in range, so "12x", "-" and an empty word give nothing.
std::optional<int64_t> number(std::string_view word) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// "<size> <path>" after a download line's prefix: the path.
std::string_view sized_path(std::string_view rest) {
  take_word(rest);
  return rest;
}

}  // namespace

std::vector<ListedSourceFile> device_listing(std::string_view output) {
  std::vector<ListedSourceFile> files;
  std::map<std::string, size_t, std::less<>> media;  // path -> index, the media files only
  std::string device;
  for_each_line(output, [&](std::string_view line) {
    if (starts_with(line, kListedDevicePrefix)) {
      device = std::string(line.substr(kListedDevicePrefix.size()));
      return;
    }
    if (starts_with(line, kListedPrefix)) {
      std::string_view rest = line.substr(kListedPrefix.size());
      const std::optional<int64_t> size = number(take_word(rest));
      const std::string_view mtime = take_word(rest);
      const std::string_view state = take_word(rest);
      // The path is what remains after three words, so it may hold spaces. A line without a
      // numeric size or without a path is dropped.
      if (!size || rest.empty()) return;
      ListedSourceFile file{std::string(rest), *size, number(mtime).value_or(0), "", "", device};
      if (state == "media") {
        file.outcome = listed_outcome::not_fetched;
        // This is the index that push_back fills below; unlike a pointer it stays valid when the
        // vector grows. The key is copied here, before `file` is moved away.
        media[file.path] = files.size();
      } else {
        file.outcome = state == "media_choice" ? listed_outcome::media_choice : listed_outcome::not_media;
      }
      files.push_back(std::move(file));
      return;
    }
    // Paths not listed as media are not found, so a media_choice or not_media record keeps its
    // outcome. A later line for the same path replaces both outcome and detail.
    auto settle = [&](std::string_view path, const char* outcome, std::string detail = {}) {
      auto found = media.find(path);
      if (found == media.end()) return;
      files[found->second].outcome = outcome;
      files[found->second].detail = std::move(detail);
    };
    for (const auto& [prefix, outcome] : {std::pair{std::string_view("DOWNLOADED: "), listed_outcome::downloaded},
                                          std::pair{std::string_view("SKIPPED_EXISTING: "), listed_outcome::downloaded},
                                          std::pair{std::string_view("SKIPPED_IMPORTED: "), listed_outcome::known}}) {
      if (starts_with(line, prefix)) return settle(sized_path(line.substr(prefix.size())), outcome);
    }
    if (starts_with(line, "ERROR: ")) {
      const std::string_view rest = line.substr(7);
      // The first ": " ends the path; later ones stay in the message.
      const size_t colon = rest.find(": ");
      if (colon != std::string_view::npos)
        settle(rest.substr(0, colon), listed_outcome::failed, std::string(rest.substr(colon + 2)));
    }
  });
  return files;
}

bool is_listing_line(std::string_view line) {
  return starts_with(line, kListedPrefix) || starts_with(line, kListedDevicePrefix);
}

// Lines are joined again with '\n', so a carriage return at a line end and the final newline are
// not kept.
std::string without_listing_lines(std::string_view output) {
  std::string out;
  for_each_line(output, [&](std::string_view line) {
    if (is_listing_line(line)) return;
    if (!out.empty()) out += '\n';
    out += line;
  });
  return out;
}

}  // namespace plimber
