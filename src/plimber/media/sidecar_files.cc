/*
 * Indexes the sidecar names of a walk by folder and answers which of them belong to a media file.
 * Adding a path files its name under a lower-case key; a lookup builds the names a sidecar could
 * have, lower-cases them in the same way and joins each hit, in its listed spelling, to the folder
 * again. Keys on both sides must be formed alike, or sidecars that exist are not found. The order
 * in which names are tried is the order of the results.
 */
#include "plimber/media/sidecar_files.h"

#include <optional>

#include "plimber/common/text.h"

namespace plimber {

namespace {

// Takeout keeps a sidecar's name, without its "(1)" and ".json", to this many bytes.
constexpr size_t kTakeoutNameLimit = 46;
// These 22 bytes count toward kTakeoutNameLimit, so a media name longer than 24 bytes gets this
// part cut.
constexpr std::string_view kSupplemental = ".supplemental-metadata";

// Asked of every name the walk lists: no allocation.
bool ends_with_lower(std::string_view name, std::string_view tail) {
  // Only the name is lowered, so the tail must be given in lower case.
  if (name.size() < tail.size()) return false;
  const std::string_view end = name.substr(name.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != tail[i]) return false;
  }
  return true;
}

// Both parts are views into the path, which must outlive them.
std::pair<std::string_view, std::string_view> split(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '/';
  path += name;
  return path;
}

// "IMG_1(1).JPG" -> {"IMG_1.JPG", "(1)"}: the copy number Takeout gives a second file of one name.
std::optional<std::pair<std::string, std::string>> without_copy_number(std::string_view name) {
  const size_t dot = name.rfind('.');
  const std::string_view stem = name.substr(0, dot == std::string_view::npos ? name.size() : dot);
  if (stem.size() < 3 || stem.back() != ')') return std::nullopt;
  const size_t open = stem.rfind('(');
  // Needs a name before the bracket and at least one digit inside: "(1).JPG" and "IMG_1().JPG"
  // carry no copy number.
  if (open == std::string_view::npos || open == 0 || open + 2 >= stem.size()) return std::nullopt;
  for (size_t i = open + 1; i + 1 < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return std::nullopt;
  }
  std::string original(stem.substr(0, open));
  if (dot != std::string_view::npos) original += name.substr(dot);
  return std::make_pair(original, std::string(stem.substr(open)));
}

}  // namespace

bool is_sidecar_name(std::string_view name) {
  return ends_with_lower(name, ".xmp") || ends_with_lower(name, ".json");
}

void SidecarFiles::add(std::string_view path) {
  const auto [folder, name] = split(path);
  if (ends_with_lower(name, ".xmp")) {
    // emplace keeps the first entry, so of two names in a folder that differ only in case the
    // later one is dropped.
    folders_[std::string(folder)].xmp.emplace(ascii_lower(name), std::string(name));
  } else if (ends_with_lower(name, ".json")) {
    // Drops the 5 bytes of ".json", so a lookup can put a copy number straight after the cut name.
    folders_[std::string(folder)].json.emplace(ascii_lower(name.substr(0, name.size() - 5)),
                                               std::string(name));
  }
}

std::vector<std::string> SidecarFiles::xmp_sidecars(std::string_view media_path) const {
  std::vector<std::string> found;
  const auto [folder, name] = split(media_path);
  const auto it = folders_.find(std::string(folder));
  if (it == folders_.end() || it->second.xmp.empty()) return found;
  const size_t dot = name.rfind('.');
  std::vector<std::string> wanted = {ascii_lower(name) + ".xmp"};
  // A name whose only dot comes first, such as ".jpg", has no stem; without this check it would
  // claim a file named just ".xmp".
  if (dot != std::string_view::npos && dot > 0) wanted.push_back(ascii_lower(name.substr(0, dot)) + ".xmp");
  for (const std::string& key : wanted) {
    const auto hit = it->second.xmp.find(key);
    if (hit != it->second.xmp.end()) found.push_back(join(folder, hit->second));
  }
  return found;
}

std::vector<TakeoutCandidate> SidecarFiles::takeout_sidecars(std::string_view media_path) const {
  std::vector<TakeoutCandidate> found;
  // Plain names, not a structured binding: the lambda below captures the folder.
  const auto parts = split(media_path);
  const std::string_view folder = parts.first, name = parts.second;
  const auto it = folders_.find(std::string(folder));
  if (it == folders_.end() || it->second.json.empty()) return found;
  const auto& json = it->second.json;

  // The names Takeout may have known this file by, with the copy number its sidecar carries.
  std::vector<std::pair<std::string, std::string>> originals = {{std::string(name), ""}};
  if (auto numbered = without_copy_number(name)) originals.push_back(*numbered);
  // An edited copy shares the sidecar of its original.
  for (size_t i = 0, n = originals.size(); i < n; ++i) {
    const std::string& original = originals[i].first;
    const size_t dot = original.rfind('.');
    const std::string_view stem =
        std::string_view(original).substr(0, dot == std::string::npos ? original.size() : dot);
    if (stem.ends_with("-edited")) {
      std::string unedited(stem.substr(0, stem.size() - 7));
      if (dot != std::string::npos) unedited += original.substr(dot);
      // This may move the strings that original and stem refer to, so neither may be used after
      // it.
      originals.emplace_back(unedited, originals[i].second);
    }
  }

  auto offer = [&](const std::string& base, const std::string& original, bool cut) {
    const auto hit = json.find(ascii_lower(base));
    if (hit == json.end()) return;
    std::string path = join(folder, hit->second);
    // One file can be reached twice: a 51-byte name cut to 46 bytes is the same with and without
    // the supplemental part. The first offer stays, and with it its cut flag and original name.
    for (const TakeoutCandidate& known : found) {
      if (known.path == path) return;
    }
    found.push_back(TakeoutCandidate{std::move(path), cut, original});
  };
  // The copy number follows the extension or the supplemental part: "IMG_1.JPG(1).json".
  for (const auto& [original, copy] : originals) {
    for (std::string_view suffix : {kSupplemental, std::string_view()}) {
      const std::string whole = original + std::string(suffix);
      offer(whole + copy, original, false);
      // The copy number is added after the cut and does not count toward the 46 bytes. A 35-byte
      // name keeps 11 bytes of the supplemental part, ".supplement", and "(2)" follows it.
      if (whole.size() > kTakeoutNameLimit) offer(whole.substr(0, kTakeoutNameLimit) + copy, original, true);
    }
  }
  return found;
}

}  // namespace plimber
