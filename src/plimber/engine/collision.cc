/*
 * Finds the path where a file's content can land by trying the planned name, then numbered ones,
 * until a name is free or holds the same content. Each candidate is looked up among the batch's
 * claimed names first and on the disk second. Nothing here reserves the chosen name: the claimed
 * map is only read.
 */
#include "plimber/engine/collision.h"

#include <sys/stat.h>
#include <unistd.h>

#include "plimber/common/errors.h"
#include "plimber/engine/content_hash.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

enum class Occupant { none, same, other };

Occupant occupant(const fs::path& path, int64_t size, const std::string& sha256) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Occupant::none;
  // lstat does not follow links, so a symbolic link, even a dangling one, occupies the name as
  // different content.
  if (!S_ISREG(st.st_mode) || st.st_size != size) return Occupant::other;
  try {
    return hash_file(path).sha256 == sha256 ? Occupant::same : Occupant::other;
  } catch (const Error&) {
    // Unreadable: never taken as the same content, so it is never overwritten.
    return Occupant::other;
  }
}

}  // namespace

fs::path numbered_name(const fs::path& path, int n, size_t name_max) {
  std::string stem = path.stem().native();
  const std::string tail = "_" + std::to_string(n) + path.extension().native();
  if (stem.size() + tail.size() > name_max) {
    // With 125 two-byte letters, ".jpg" and n = 1, the tail takes 6 of 255 bytes and keep starts
    // at 249, inside a letter; it steps back to 248, which is 124 letters.
    size_t keep = name_max > tail.size() ? name_max - tail.size() : 0;
    // Back to the start of a character: never cut a UTF-8 sequence in two.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return path.parent_path() / (stem + tail);
}

size_t name_limit(const fs::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::optional<Landing> landing_at(const fs::path& candidate, int64_t size, const std::string& sha256,
                                  const ClaimedNames& claimed) {
  // A claimed file is not in place yet, so the disk alone would show its name as free.
  if (const auto taken = claimed.find(candidate); taken != claimed.end()) {
    if (taken->second == sha256) return Landing{candidate, true};
    return std::nullopt;
  }
  switch (occupant(candidate, size, sha256)) {
    case Occupant::none:
      return Landing{candidate, false};
    case Occupant::same:
      return Landing{candidate, true};
    case Occupant::other:
      break;
  }
  return std::nullopt;
}

Landing choose_destination(const fs::path& planned, int64_t size, const std::string& sha256,
                           const ClaimedNames& claimed) {
  size_t name_max = 0;  // asked for at the first collision only
  for (int n = 0;; ++n) {
    if (n == 1) name_max = name_limit(planned.parent_path());
    // Numbers are put on the planned name, not on the last candidate: "a_2.jpg" follows "a_1.jpg",
    // never "a_1_2.jpg".
    const fs::path candidate = n == 0 ? planned : numbered_name(planned, n, name_max);
    if (auto landing = landing_at(candidate, size, sha256, claimed)) return std::move(*landing);
  }
}

std::string archive_file_name(const std::string& source_name) {
  std::string name;
  for (size_t i = 0; i < source_name.size(); ++i) {
    const auto c = static_cast<unsigned char>(source_name[i]);
    // Past the end this gives 0, which matches no range below, so a cut-off sequence is copied as
    // it is.
    const auto next = [&](size_t k) {
      return i + k < source_name.size() ? static_cast<unsigned char>(source_name[i + k]) : 0;
    };
    if (c < 0x20 || c == 0x7f) {
      name += '_';
    } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {  // C1 controls, U+0080..U+009F
      name += '_';
      // Together with the loop's own step this consumes both bytes, so one control character
      // becomes one "_".
      ++i;
    } else if (c == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) ||
                             (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9))) {
      i += 2;  // U+202A..U+202E, U+2066..U+2069
    } else {
      name += static_cast<char>(c);
    }
  }
  // Dropping U+202E from the front of a name can expose a dot: what remains as ".jpg" becomes
  // "_.jpg", while a source already starting with a dot keeps it.
  if (name.empty() || (name[0] == '.' && (source_name.empty() || source_name[0] != '.'))) name.insert(0, "_");
  return name;
}

}  // namespace plimber
