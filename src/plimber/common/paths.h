// Path helpers: home-folder expansion and resolution with links followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

namespace fs = std::filesystem;

// A leading "~" or "~/" replaced by the home folder (HOME); any other path unchanged.
fs::path expand_home(const fs::path& path);

// Absolute, with symbolic links and dot components resolved as far as the path exists; the part
// that does not exist is appended lexically. Never fails.
fs::path resolve_path(const fs::path& path);

// The archive folder as every run uses it: a leading "~" expanded, absolute, symbolic links and
// dot components resolved, no trailing separator.
fs::path resolve_archive_path(const fs::path& archive);

// The path of `path` relative to `base` when it lies inside it (both taken as given), else empty.
std::optional<fs::path> relative_inside(const fs::path& path, const fs::path& base);

// Whether `inner` is the folder `outer` or lies inside it: their resolved paths compared
// component by component, then each folder from `inner` up to "/" compared with `outer` by device
// and inode, which also catches a second name of the same folder (a bind mount, a link higher
// up). False when either cannot be looked at.
bool is_same_or_inside(const fs::path& inner, const fs::path& outer);

// The path as UTF-8 text (file names are bytes on POSIX; invalid bytes become U+FFFD).
std::string path_text(const fs::path& path);

// The path as it may appear inside a printed line (printable_text): control characters shown
// as U+FFFD. Never for what is stored.
std::string printable_path(const fs::path& path);

}  // namespace plimber
