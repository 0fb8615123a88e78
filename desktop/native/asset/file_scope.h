// Which local files the page may see, decided on canonical paths (absolute, links and ".."
// resolved) so that no link or dot component can lead out of the allowed folders.
//  - asset protocol: "$HOME/**/*" (anything below the home folder outside hidden folders) and
//    "$HOME/**/.plimber/**/*" (anything inside an archive's hidden store folder);
//    The same two patterns apply below every folder the user chose for an archive or a backup
//    (ChosenFolders), with that folder in the place of $HOME;
//  - opener: "$HOME/**" (the home folder and what lies below it, outside hidden folders).
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace sorvena {

// Both paths must already be canonical.
bool asset_path_allowed(const std::filesystem::path& canonical, const std::filesystem::path& canonical_home);
// Below the home folder (when known) or below one of the chosen folders (canonical too).
bool asset_path_allowed(const std::filesystem::path& canonical,
                        const std::optional<std::filesystem::path>& canonical_home,
                        const std::vector<std::filesystem::path>& chosen_folders);
bool opener_path_allowed(const std::filesystem::path& canonical, const std::filesystem::path& canonical_home);

// The path with links and dot components resolved as far as it exists (the rest appended
// lexically), or nothing for a relative or empty path.
std::optional<std::filesystem::path> canonical_for_scope(const std::filesystem::path& path);

// The canonical home folder from HOME, or nothing when HOME is unset, empty or relative.
std::optional<std::filesystem::path> canonical_home();

}  // namespace sorvena
