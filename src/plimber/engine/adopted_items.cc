/*
 * Widens a list of adopted archive paths to the whole media items they belong to. Paths are split
 * by folder, each folder is listed from the disk, and group_items decides which names belong
 * together. Items holding an adopted name then yield the sidecars to adopt as well and the links
 * to the item's primary.
 */
#include "plimber/engine/adopted_items.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "plimber/media/media_item.h"

namespace plimber {

namespace fs = std::filesystem;

ItemAdoption adoption_items(const std::vector<std::string>& adopted,
                            const std::function<bool(const std::string& path)>& known) {
  std::map<std::string, std::set<std::string>> by_folder;  // folder -> adopted names
  for (const std::string& path : adopted) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) continue;
    by_folder[path.substr(0, slash)].insert(path.substr(slash + 1));
  }
  ItemAdoption result;
  for (const auto& [folder, names_adopted] : by_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
      std::string name = it->path().filename().native();
      if (name.empty() || name[0] == '.') continue;  // an import's temporary name, a hidden file
      names.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting gives group_items the same input every time. The
    // views point into names and file.index counts into it, so names must not change from here on.
    std::sort(names.begin(), names.end());
    const std::vector<std::string_view> views(names.begin(), names.end());
    for (const MediaItem& item : group_items(views)) {
      bool any_adopted = false;
      for (const ItemFile& file : item.files) any_adopted = any_adopted || names_adopted.count(names[file.index]);
      if (!any_adopted) continue;
      const std::string primary = folder + "/" + names[item.primary()];
      for (const ItemFile& file : item.files) {
        const std::string path = folder + "/" + names[file.index];
        const bool adopting = names_adopted.count(names[file.index]) != 0;
        // With a.jpg adopted, a sidecar a.aae of its item is added if the journal lacks it; a
        // known sidecar, or an unadopted file of another role, gets no entry at all.
        if (!adopting && (file.role != ItemRole::sidecar || known(path))) continue;
        if (!adopting) result.sidecars.push_back(path);
        if (item.files.size() > 1) result.primary_of[path] = primary;
      }
    }
  }
  return result;
}

}  // namespace plimber
