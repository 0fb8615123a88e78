#include "plimber/engine/item_landing.h"

#include <sys/stat.h>

#include "plimber/media/media_item.h"

namespace plimber {

namespace fs = std::filesystem;

std::string numbered_item_name(const std::string& name, int n, size_t name_max) {
  if (n == 0) return name;
  const size_t stem_size = item_stem(name).size();
  std::string stem = name.substr(0, stem_size);
  const std::string tail = "_" + std::to_string(n) + name.substr(stem_size);
  if (stem.size() + tail.size() > name_max) {
    size_t keep = name_max > tail.size() ? name_max - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
  }
  return stem + tail;
}

std::vector<Landing> choose_item_destinations(const std::vector<ItemFileToLand>& files, const ClaimedNames& claimed) {
  if (files.empty()) return {};
  size_t name_max = 255;
  for (int n = 0;; ++n) {
    if (n == 1) name_max = name_limit(files.front().planned.parent_path());
    std::vector<Landing> landings;
    for (const ItemFileToLand& file : files) {
      const fs::path candidate =
          file.planned.parent_path() / numbered_item_name(file.planned.filename().native(), n, name_max);
      auto landing = landing_at(candidate, file.size, file.sha256, claimed);
      if (!landing) break;
      if (file.becomes_jpeg && !landing->same_content) {
        fs::path jpeg = candidate;
        jpeg.replace_extension(".jpg");
        struct stat st;
        if (claimed.count(jpeg) || ::lstat(jpeg.c_str(), &st) == 0) break;
      }
      landings.push_back(std::move(*landing));
    }
    if (landings.size() == files.size()) return landings;
  }
}

}  // namespace plimber
