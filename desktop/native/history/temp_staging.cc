/*
 * Lists unfinished device downloads by walking the iPhone and Android staging roots, plus the
 * older root inside the archive when that folder exists. A root holds key folders and those hold
 * staging folders; a staging folder is summed up recursively and kept only if it has files that
 * count. The results are sorted by their newest file and turned into JSON. Folders and files that
 * cannot be read are left out without stopping the listing.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "native/history/history.h"
#include "plimber/common/host.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/staging/staging_layout.h"
#include "plimber/store/import_store.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

struct FolderSummary {
  uint64_t files = 0;
  uint64_t size = 0;
  uint64_t modified_ms = 0;
};

struct Item {
  std::string path;
  std::string source;
  FolderSummary summary;
};

// Stops at the largest value instead of wrapping round; the comparison subtracts so that it cannot
// overflow itself.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > kMax - b ? kMax : a + b; }

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Milliseconds since 1970, or nothing for a time before it.
std::optional<uint64_t> epoch_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return std::nullopt;
  auto seconds = static_cast<uint64_t>(time.tv_sec);
  // Beyond this the multiplication by 1000 would wrap, so the time is held at the maximum.
  if (seconds > kMax / 1000) return kMax;
  return saturating_add(seconds * 1000, static_cast<uint64_t>(time.tv_nsec) / 1000000);
}

void summarize_temp_folder_inner(const fs::path& folder, FolderSummary& summary) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    struct stat info;
    // lstat does not follow links, so a link is neither counted nor entered, and a link back to a
    // parent cannot cause endless recursion.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      // A skip manifest is not a download: it must not add to the count or size, nor make the
      // folder look newer.
      if (plimber::is_skip_manifest_name(plimber::path_text(path.filename()))) continue;
      summary.files = saturating_add(summary.files, 1);
      summary.size = saturating_add(summary.size, static_cast<uint64_t>(info.st_size));
      if (auto ms = epoch_ms(info.st_mtim)) summary.modified_ms = std::max(summary.modified_ms, *ms);
    } else if (S_ISDIR(info.st_mode)) {
      summarize_temp_folder_inner(path, summary);
    }
  }
}

// The entries of a folder that are directories (links followed), in listing order.
std::vector<fs::path> sub_folders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (is_dir(it->path())) folders.push_back(it->path());
  }
  return folders;
}

// Decodes one UTF-8 character at text[i]; invalid input has been replaced already.
char32_t decode_at(const std::string& text, size_t i, size_t& length) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    length = 1;
    return byte;
  }
  // The lead byte gives the length, and the mask keeps its payload bits. For C2 A0 the length is
  // 2, the mask is 1F, and (2 << 6) | 20 gives A0, the no-break space.
  length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  char32_t code = byte & (0x3F >> (length - 1));
  for (size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
  return code;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_unicode(const std::string& raw) {
  std::string text = plimber::sanitize_utf8(raw);
  std::vector<std::pair<size_t, bool>> chars;  // offset, white space
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    chars.emplace_back(i, is_white_space(decode_at(text, i, length)));
  }
  // Both ends move over whole characters, so the cut never splits one. For space, tab, A, no-break
  // space the offsets are 0, 1, 2, 3; first ends at 2, last at 3, and the bytes from 2 up to 3
  // remain.
  size_t first = 0, last = chars.size();
  while (first < last && chars[first].second) ++first;
  while (last > first && chars[last - 1].second) --last;
  if (first == last) return {};
  size_t end = last < chars.size() ? chars[last].first : text.size();
  return text.substr(chars[first].first, end - chars[first].first);
}

}  // namespace

nlohmann::ordered_json list_temp_staging(const std::string& archive_path, const std::string& temp_dir) {
  plimber::Host host;
  host.temp_dir = temp_dir;
  std::vector<std::pair<fs::path, std::string>> roots = {
      {plimber::iphone_staging_root(host), "iPhone"},
      {plimber::android_staging_root(host), "Android"},
  };
  std::string archive = trim_unicode(archive_path);
  // A blank or missing archive adds no third root, and the other two are listed all the same.
  if (!archive.empty() && is_dir(archive))
    roots.emplace_back(plimber::old_iphone_staging_root(archive), "iPhone");

  std::vector<Item> items;
  for (const auto& [root, label] : roots) {
    if (!is_dir(root)) continue;
    // Key folders are not compared with the archive, so downloads for other archives are listed as
    // well.
    for (const auto& key_folder : sub_folders(root)) {
      for (const auto& staging : sub_folders(key_folder)) {
        FolderSummary summary;
        summarize_temp_folder_inner(staging, summary);
        if (summary.files > 0) items.push_back({plimber::path_text(staging), label, summary});
      }
    }
  }
  // Stable, so folders with equal times stay in root order; a folder without a usable time has 0
  // and sorts after the dated ones.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.summary.modified_ms > b.summary.modified_ms;
  });

  auto list = nlohmann::ordered_json::array();
  for (const auto& item : items) {
    list.push_back(nlohmann::ordered_json{{"path", item.path},
                                          {"source", item.source},
                                          {"files", item.summary.files},
                                          {"size", item.summary.size},
                                          {"modifiedMs", item.summary.modified_ms}});
  }
  return list;
}

nlohmann::ordered_json list_temp_staging(const std::string& archive_path) {
  return list_temp_staging(archive_path, plimber::temp_dir_for(plimber::process_environment()).string());
}

}  // namespace sorvena
