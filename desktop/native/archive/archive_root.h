// The archive folder in canonical form (absolute, links and dot components resolved), from which
// every listing and cache path is built, and the containment test that keeps the shell from
// reading anything outside it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace sorvena {

// The archive folder exists but cannot be resolved; the text is ready to show.
class ArchiveOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// realpath(3) of an existing folder. Throws ArchiveOpenError
// "Не удалось открыть архив: <description> (os error N)".
std::filesystem::path resolve_archive_root(const std::string& archive_path);

// The same for an archive that may not be made yet: nothing when the path does not name an
// existing folder (links followed; any failure to look counts as none).
std::optional<std::filesystem::path> existing_archive_root(const std::string& archive_path);

// The canonical form of a path, or nothing when it cannot be resolved (missing, unreadable).
std::optional<std::filesystem::path> canonical_or_none(const std::string& path);

// True when `path` lies below `root`, compared component by component (so "/a/bc" is not below
// "/a/b"); the root itself is not below itself. Both must be canonical.
bool is_below(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace sorvena
