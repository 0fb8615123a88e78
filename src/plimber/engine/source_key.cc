#include "plimber/engine/source_key.h"

#include <algorithm>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"

namespace plimber {

namespace fs = std::filesystem;

std::string source_key_text(const std::string& relative, int64_t size) {
  std::string key = "/" + relative;
  std::replace(key.begin(), key.end(), '\\', '/');
  key = trim(key);
  if (!starts_with(key, "/")) key = "/" + key;
  return to_lower_unicode(key) + "|" + std::to_string(std::max<int64_t>(size, 0));
}

std::string build_source_key(const fs::path& file, int64_t size, const std::string& stable_type,
                             const fs::path& source, const std::optional<fs::path>& staging) {
  const fs::path resolved = resolve_path(file);
  std::string relative;
  if ((stable_type == "iphone" || stable_type == "android") && staging) {
    const auto inside = relative_inside(resolved, resolve_path(*staging));
    relative = inside ? path_text(*inside) : path_text(resolved.filename());
  } else {
    const auto inside = relative_inside(resolved, source);
    if (inside) {
      relative = path_text(*inside);
    } else {
      relative = path_text(resolved);
      std::replace(relative.begin(), relative.end(), '\\', '/');
    }
  }
  return source_key_text(relative, size);
}

}  // namespace plimber
