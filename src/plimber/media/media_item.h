// The item rule: which files of one folder belong together and travel as one. An item is the files
// of one folder whose stems are equal, compared case-insensitively (Unicode lower case):
//   - at most one photo, its primary (the first photo of the stem in the order given);
//   - at most one motion clip: a video of the stem beside a photo (when both carry Apple's
//     QuickTime content identifier, a clip whose identifier differs is no clip of this photo);
//   - at most one raw companion: a camera raw (DNG included) beside a JPEG, HEIC or other photo;
//   - its sidecars: ".aae", ".xmp" named "NAME.xmp" or "NAME.EXT.xmp", and ".thm" beside a video.
// A video or a raw file without a photo of its stem is the primary of an item of its own; a second
// photo, clip or raw of one stem is an item of its own too. A sidecar with no media of its stem
// belongs to no item. iPhone edits ("IMG_E0101.HEIC") have a stem of their own, so they are items
// of their own. The rule reads names only; the content identifiers are the caller's to supply.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimber {

enum class ItemRole { primary, motion, raw, sidecar };

// "primary", "motion", "raw", "sidecar" (the journal's and the listing's words).
const char* item_role_name(ItemRole role);

struct ItemFile {
  size_t index = 0;  // into the names given
  ItemRole role = ItemRole::primary;
};

struct MediaItem {
  std::vector<ItemFile> files;  // the primary first, then the clip, the raw, the sidecars
  size_t primary() const { return files.front().index; }
};

// What a name is to the rule.
enum class ItemNameKind { photo, raw, video, sidecar, other };
ItemNameKind item_name_kind(std::string_view name);

// The part of a name that item members share, as bytes of the name: "IMG_0101" of "IMG_0101.HEIC",
// of "IMG_0101.xmp" and of "IMG_0101.HEIC.xmp". The rest of the name (its tail) is kept when an
// item is renamed: "IMG_0101" + "_1" + ".HEIC.xmp".
std::string_view item_stem(std::string_view name);

// The content identifier of the file names[i] (content_identifier.h), when it has one. Asked only
// for the photo and the clips of a stem that has both: a folder of unpaired files costs no reads.
using ContentIdentifier = std::function<std::optional<std::string>(size_t index)>;

// The items of one folder's file names, ordered by their primary's place in `names`. Names that
// belong to no item (other files, sidecars alone) are in none.
std::vector<MediaItem> group_items(const std::vector<std::string_view>& names,
                                   const ContentIdentifier& content_identifier = {});

}  // namespace plimber
