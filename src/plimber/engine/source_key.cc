/*
 * Builds the text by which an imported file is recognised. key() resolves the path, makes it
 * relative to the staging folder or the source and passes it to source_key_text, except below a
 * device's own staging folder, where a device file key is built. Resolved folders stay in folders_
 * for the object's life, so one relinked meanwhile keeps its first answer.
 */
#include "plimber/engine/source_key.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/store/device_file_key.h"

namespace plimber {

namespace fs = std::filesystem;

std::string source_key_text(const std::string& relative, int64_t size) {
  std::string key = "/" + relative;
  std::replace(key.begin(), key.end(), '\\', '/');
  // With the slash already in front, only the end can be trimmed: a leading space in a name
  // survives.
  key = trim(key);
  if (!starts_with(key, "/")) key = "/" + key;
  return to_lower_unicode(key) + "|" + std::to_string(std::max<int64_t>(size, 0));
}

SourceKeys::SourceKeys(std::string stable_type, fs::path source, const std::optional<fs::path>& staging)
    : stable_type_(std::move(stable_type)), source_(std::move(source)) {
  if ((stable_type_ == "iphone" || stable_type_ == "android") && staging) staging_ = resolve_path(*staging);
}

fs::path SourceKeys::resolved(const fs::path& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return resolve_path(file);
  const fs::path folder = file.parent_path();
  auto known = folders_.find(folder.native());
  if (known == folders_.end()) known = folders_.emplace(folder.native(), resolve_path(folder)).first;
  return known->second / file.filename();
}

std::string SourceKeys::key(const fs::path& file, int64_t size) {
  const fs::path path = resolved(file);
  std::string relative;
  if (staging_) {
    const auto inside = relative_inside(path, *staging_);
    if (inside && inside->begin() != inside->end()) {
      if (std::optional<std::string> identity = identity_of_device_folder(path_text(*inside->begin()))) {
        struct stat st;
        // A staged copy that cannot be examined is keyed with time 0 instead of failing.
        const int64_t mtime = ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
        return device_file_key_text(
            DeviceFileKey{*identity, "/" + path_text(inside->lexically_relative(*inside->begin())), size, mtime});
      }
    }
    // Outside staging only the bare name counts, as in "/img_0001.jpg|5".
    relative = inside ? path_text(*inside) : path_text(path.filename());
  } else {
    const auto inside = relative_inside(path, source_);
    if (inside) {
      relative = path_text(*inside);
    } else {
      // The absolute path already starts with a slash and source_key_text adds another:
      // "//elsewhere/far.jpg|5".
      relative = path_text(path);
      std::replace(relative.begin(), relative.end(), '\\', '/');
    }
  }
  return source_key_text(relative, size);
}

}  // namespace plimber
