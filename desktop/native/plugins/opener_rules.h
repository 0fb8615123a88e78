// What the opener plug-in may open: addresses with the schemes "mailto:", "tel:", "http://" and
// "https://", and paths at or below the home folder outside hidden folders (canonical form, so
// links and ".." cannot lead out). Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvena {

bool opener_url_allowed(std::string_view url);

// The canonical path to open, or the Russian reason why it may not be opened.
struct OpenerPath {
  std::optional<std::filesystem::path> path;
  std::string refusal;
};
OpenerPath opener_path_check(const std::string& path,
                             const std::optional<std::filesystem::path>& canonical_home);

// What a failed launch opened, and the Russian sentence for it: whether the system has no program
// for it (the library's own text goes to the detail).
enum class OpenerTarget { folder, address };
std::string opener_failure_text(OpenerTarget target, bool no_application);

}  // namespace sorvena
