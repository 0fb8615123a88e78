#include "plimber/engine/collision.h"

#include <sys/stat.h>

#include "plimber/common/errors.h"
#include "plimber/engine/content_hash.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

enum class Occupant { none, same, other };

Occupant occupant(const fs::path& path, int64_t size, const std::string& sha256) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Occupant::none;
  if (!S_ISREG(st.st_mode) || st.st_size != size) return Occupant::other;
  try {
    return hash_file(path).sha256 == sha256 ? Occupant::same : Occupant::other;
  } catch (const Error&) {
    // Unreadable: never taken as the same content, so it is never overwritten.
    return Occupant::other;
  }
}

}  // namespace

fs::path numbered_name(const fs::path& path, int n) {
  fs::path name = path.stem();
  name += "_";
  name += std::to_string(n);
  name += path.extension();
  return path.parent_path() / name;
}

Landing choose_destination(const fs::path& planned, int64_t size, const std::string& sha256) {
  for (int n = 0;; ++n) {
    fs::path candidate = n == 0 ? planned : numbered_name(planned, n);
    switch (occupant(candidate, size, sha256)) {
      case Occupant::none:
        return Landing{std::move(candidate), false};
      case Occupant::same:
        return Landing{std::move(candidate), true};
      case Occupant::other:
        break;
    }
  }
}

}  // namespace plimber
