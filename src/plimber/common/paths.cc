/*
 * Path resolution and containment tests shared by the backend. Paths are made absolute and
 * resolved through links first, then compared component by component, with file identity as a
 * second test.
 */
#include "plimber/common/paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "plimber/common/text.h"

namespace plimber {

// "~" and "~/" give the home folder and "~/a" gives a folder inside it. "~name" is returned
// unchanged, as is every path when HOME is unset or empty.
fs::path expand_home(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text[0] != '~') return path;
  if (text.size() > 1 && text[1] != '/') return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  if (text.size() <= 2) return fs::path(home);
  return fs::path(home) / text.substr(2);
}

fs::path resolve_path(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // weakly_canonical also works when the end of the path does not exist; on an error the path is
  // only tidied as text.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return absolute.lexically_normal();
  return resolved;
}

fs::path resolve_archive_path(const fs::path& archive) {
  std::string text = resolve_path(expand_home(archive)).native();
  // A folder that does not exist yet keeps a trailing "/" through resolution.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whole components are compared, so /a/bc is not inside /a/b. Equal paths give an empty path,
// which is still a value and differs from nullopt. Nothing is resolved here.
std::optional<fs::path> relative_inside(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    if (b->empty()) continue;  // the empty last element of a trailing separator
    if (p == path.end() || *p != *b) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p)
    if (!p->empty()) rest /= *p;
  return rest;
}

bool is_same_or_inside(const fs::path& inner, const fs::path& outer) {
  const fs::path a = resolve_path(inner), b = resolve_path(outer);
  if (relative_inside(a, b)) return true;
  struct stat target;
  if (::stat(b.c_str(), &target) != 0) return false;
  // Climbs from the inner path to the root comparing device and inode, which finds the same folder
  // reached under another name. Parents that do not exist are passed over, and the loop ends at
  // the root, which is its own parent.
  for (fs::path folder = a;; folder = folder.parent_path()) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
    if (folder == folder.parent_path()) return false;
  }
}

std::string path_text(const fs::path& path) { return sanitize_utf8(path.native()); }

std::string printable_path(const fs::path& path) { return printable_text(path.native()); }

}  // namespace plimber
