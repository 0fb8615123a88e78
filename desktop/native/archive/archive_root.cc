/*
 * Resolves archive paths with realpath and tests containment on the results. resolve_archive_root
 * throws on failure, canonical_or_none returns nothing, and existing_archive_root returns nothing
 * unless stat finds a folder, throwing only if that folder then cannot be resolved. is_below
 * compares path components without touching the disk.
 */
#include "native/archive/archive_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "plimber/common/errors.h"

namespace sorvena {

namespace {

std::optional<std::filesystem::path> real_path(const std::string& path, int& error) {
  // Given a null buffer, realpath allocates the result, which has to be released with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    error = errno;
    return std::nullopt;
  }
  return std::filesystem::path(resolved.get());
}

}  // namespace

std::filesystem::path resolve_archive_root(const std::string& archive_path) {
  int error = 0;
  auto root = real_path(archive_path, error);
  if (!root) throw ArchiveOpenError("Не удалось открыть архив: " + plimber::os_error_text(error));
  return *root;
}

std::optional<std::filesystem::path> existing_archive_root(const std::string& archive_path) {
  struct stat info;
  if (archive_path.empty() || ::stat(archive_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return resolve_archive_root(archive_path);
}

std::optional<std::filesystem::path> canonical_or_none(const std::string& path) {
  if (path.empty()) return std::nullopt;
  int error = 0;
  return real_path(path, error);
}

bool is_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // "/a" tested against "/a/b" runs out of components first and is not below it.
    if (p == path.end() || *p != *r) return false;
  }
  // A component left over means strictly below: "/a/b/c" against "/a/b" leaves "c".
  return p != path.end();
}

}  // namespace sorvena
