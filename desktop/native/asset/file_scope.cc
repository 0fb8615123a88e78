/*
 * Decides access by comparing paths name by name: the base folder's names are stripped and the
 * rest is matched against glob patterns. The checks work on the path text and touch no disk, so
 * links must have been resolved by canonical_for_scope before them.
 */
#include "native/asset/file_scope.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "native/asset/path_glob.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

// The names of `path` below `base`, or nothing when it does not lie at or below it.
std::optional<std::vector<std::string>> names_below(const fs::path& path, const fs::path& base) {
  std::vector<std::string> path_parts = path_names(path);
  std::vector<std::string> base_parts = path_names(base);
  // The length test also keeps the loop below within path_parts.
  if (!path.is_absolute() || !base.is_absolute() || path_parts.size() < base_parts.size())
    return std::nullopt;
  for (size_t i = 0; i < base_parts.size(); ++i) {
    // Whole names are compared, so "/home/anna2/a.jpg" is not below "/home/anna" although the text
    // begins the same.
    if (path_parts[i] != base_parts[i]) return std::nullopt;
  }
  return std::vector<std::string>(path_parts.begin() + static_cast<std::ptrdiff_t>(base_parts.size()),
                                  path_parts.end());
}

bool has_dot_component(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (name == "." || name == "..") return true;
  }
  return false;
}

}  // namespace

bool asset_path_allowed(const fs::path& canonical, const fs::path& canonical_home) {
  static const std::vector<std::string> visible = {"**", "*"};
  // "**" stops at a hidden name, so the store folder needs a pattern that spells it.
  // "Pictures/.plimber/x.jpg" matches this one, while "Pictures/.plimber/.tmp/x.jpg" matches
  // neither.
  static const std::vector<std::string> store = {"**", ".plimber", "**", "*"};
  auto names = names_below(canonical, canonical_home);
  // The base folder itself leaves no names and is refused here; opener_path_allowed accepts it.
  if (!names || names->empty() || has_dot_component(*names)) return false;
  return glob_match_names(visible, *names) || glob_match_names(store, *names);
}

bool asset_path_allowed(const fs::path& canonical, const std::optional<fs::path>& canonical_home,
                        const std::vector<fs::path>& chosen_folders) {
  if (canonical_home && asset_path_allowed(canonical, *canonical_home)) return true;
  for (const auto& folder : chosen_folders) {
    if (asset_path_allowed(canonical, folder)) return true;
  }
  return false;
}

bool opener_path_allowed(const fs::path& canonical, const fs::path& canonical_home) {
  static const std::vector<std::string> below_home = {"**"};
  auto names = names_below(canonical, canonical_home);
  if (!names || has_dot_component(*names)) return false;
  return glob_match_names(below_home, *names);
}

std::optional<fs::path> canonical_for_scope(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code ec;
  // With the error_code a failure, such as a loop of links, gives nothing instead of throwing.
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

std::optional<fs::path> canonical_home() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return canonical_for_scope(home);
}

}  // namespace sorvena
