// Collision naming of an item (media_item.h): the files of one item land under one number, so a
// clip, raw file or sidecar always sits beside its own photo. The number is the first that is free
// for every file: the planned names when each is free or already holds its content, else
// stem + "_1" + tail for every file ("IMG_0102_1.HEIC", "IMG_0102_1.MOV", "IMG_0102_1.HEIC.xmp"),
// "_2", ... Each name keeps its own stem's case and its tail; a stem too long for the file
// system's name limit is shortened at a UTF-8 boundary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plimber/engine/collision.h"

namespace plimber {

struct ItemFileToLand {
  std::filesystem::path planned;
  int64_t size = 0;
  std::string sha256;
  // Also needs "stem_n.jpg" free: a HEIC that the import converts keeps its number.
  bool becomes_jpeg = false;
  // A clip or raw file that is an item of its own: its number must also be one that no photo in
  // the folder has (on disk or claimed), or it would read as that photo's companion.
  bool apart_from_photos = false;
};

// One landing per file, in order.
std::vector<Landing> choose_item_destinations(const std::vector<ItemFileToLand>& files,
                                              const ClaimedNames& claimed = {});

// The name `name` takes under number n (n = 0: unchanged), fitted to name_max bytes.
std::string numbered_item_name(const std::string& name, int n, size_t name_max = 255);

}  // namespace plimber
