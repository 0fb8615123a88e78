// The items of the files an archive check adopts (media_item.h): a photo found in the archive
// but not in the journal takes its sidecars with it (an .AAE edit, an .xmp, a clip's .thm),
// which the check's walk does not list, and every adopted file of an item of several files names
// that item by its primary, as an import records it. The folders of the adopted files are listed
// once each; only regular files count, links are never followed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plimber {

struct ItemAdoption {
  // Sidecars of the adopted files' items that the journal does not know, to be adopted too.
  std::vector<std::string> sidecars;
  // For each adopted file and sidecar of an item of more than one file: the primary's path.
  std::map<std::string, std::string> primary_of;
};

// `adopted`: archive paths as the walk gives them (folder + "/" + name). `known`: whether the
// journal already accounts for a path. A folder that cannot be listed adds nothing.
ItemAdoption adoption_items(const std::vector<std::string>& adopted,
                            const std::function<bool(const std::string& path)>& known);

}  // namespace plimber
