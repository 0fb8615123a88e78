/*
 * Picks names for the files of one item by trying one number after another until every file can
 * land under the same one. Each attempt builds the landings afresh and gives up at the first file
 * that does not fit, so a clip that collides also moves its photo to the next number. Names
 * already claimed by the batch count the same as names on disk.
 */
#include "plimber/engine/item_landing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <set>

#include "plimber/common/text.h"
#include "plimber/media/media_item.h"

namespace plimber {

namespace fs = std::filesystem;

std::string numbered_item_name(const std::string& name, int n, size_t name_max) {
  if (n == 0) return name;
  const size_t stem_size = item_stem(name).size();
  std::string stem = name.substr(0, stem_size);
  // For "IMG_0102.HEIC", n = 1 and a limit of 12 bytes the tail "_1.HEIC" takes 7, leaving 5 for
  // the stem: "IMG_0_1.HEIC".
  const std::string tail = "_" + std::to_string(n) + name.substr(stem_size);
  if (stem.size() + tail.size() > name_max) {
    size_t keep = name_max > tail.size() ? name_max - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    // keep has moved back to the start of a character: 5 bytes of "Фото" would split the third
    // letter, so 4 are kept, "Фо".
    stem.resize(keep);
  }
  return stem + tail;
}

namespace {

// The stems of the photos in `folder`, lower-cased: those on disk and those the batch claimed.
std::set<std::string> photo_stems(const fs::path& folder, const ClaimedNames& claimed) {
  std::set<std::string> stems;
  const auto take = [&stems](std::string_view name) {
    if (item_name_kind(name) == ItemNameKind::photo) stems.insert(to_lower_unicode(item_stem(name)));
  };
  // A folder that cannot be opened, such as one not created yet, adds no stems; claimed names
  // still count.
  if (std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir)
    while (const dirent* entry = ::readdir(dir.get())) take(entry->d_name);
  for (const auto& [path, sha256] : claimed)
    if (path.parent_path() == folder) take(path.filename().native());
  return stems;
}

}  // namespace

std::vector<Landing> choose_item_destinations(const std::vector<ItemFileToLand>& files, const ClaimedNames& claimed) {
  if (files.empty()) return {};
  size_t name_max = 255;
  // Read once: the folder is the same for every number tried.
  std::set<std::string> photos;
  // A flag of its own, because an empty set is also a valid result of reading.
  bool photos_read = false;
  for (int n = 0;; ++n) {
    // Number 0 leaves names unchanged, so the file system's limit is asked for only after the
    // first collision.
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
        // lstat also sees a symbolic link whose target is gone; such a name is still taken.
        if (claimed.count(jpeg) || ::lstat(jpeg.c_str(), &st) == 0) break;
      }
      if (file.apart_from_photos && !landing->same_content) {
        if (!photos_read) photos = photo_stems(candidate.parent_path(), claimed);
        photos_read = true;
        if (photos.count(to_lower_unicode(item_stem(candidate.filename().native())))) break;
      }
      landings.push_back(std::move(*landing));
    }
    // A shorter list means the loop above broke off, so the next number is tried for all files.
    if (landings.size() == files.size()) return landings;
  }
}

}  // namespace plimber
