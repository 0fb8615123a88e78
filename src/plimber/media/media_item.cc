/*
 * Groups the file names of one folder into items that travel together. Each name is first given a
 * kind, then filed under its lower-cased stem; each stem's group is then split into items around
 * its photos, leftover raws and leftover clips, and sidecars are attached last, once those items
 * exist. Results carry indexes into the caller's names, not copies of them, and a final sort puts
 * the items back in the order of those names.
 */
#include "plimber/media/media_item.h"

#include <algorithm>
#include <map>

#include "plimber/common/text.h"
#include "plimber/media/media_file.h"

namespace plimber {

namespace {

// A leading dot does not start an extension, so ".jpg" gives an empty view, while "trailing."
// gives ".". The view points into the name passed in.
std::string_view extension_view(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

bool extension_is(std::string_view name, std::string_view lower) {
  const std::string_view extension = extension_view(name);
  return !extension.empty() && ascii_lower(extension) == lower;
}

// Indexes into the names given, kept in input order, so front() is the earliest file of its kind.
struct StemGroup {
  std::vector<size_t> photos, raws, videos, sidecars;
};

}  // namespace

const char* item_role_name(ItemRole role) {
  switch (role) {
    case ItemRole::primary:
      return "primary";
    case ItemRole::motion:
      return "motion";
    case ItemRole::raw:
      return "raw";
    case ItemRole::sidecar:
      return "sidecar";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// The sidecar extensions are tested before classification, since classify_file knows only photos
// and videos. It also reports camera raws as "photo", so they are told apart in a second step.
ItemNameKind item_name_kind(std::string_view name) {
  if (extension_is(name, ".aae") || extension_is(name, ".xmp") || extension_is(name, ".thm"))
    return ItemNameKind::sidecar;
  const std::string text(name);
  const auto kind = classify_file(text);
  if (!kind) return ItemNameKind::other;
  if (*kind == "video") return ItemNameKind::video;
  return is_camera_raw(text) ? ItemNameKind::raw : ItemNameKind::photo;
}

std::string_view item_stem(std::string_view name) {
  std::string_view base = name;
  // "NAME.EXT.xmp" belongs to "NAME.EXT": its stem is that file's.
  if (extension_is(name, ".xmp")) {
    base = name.substr(0, name.size() - 4);
    const std::string inner(base);
    // With "my.trip.xmp" the remainder "my.trip" is no media name, so its dot belongs to the stem
    // and all of it is returned. "IMG_0101.HEIC" is one, and goes on to lose ".HEIC" below.
    if (!classify_file(inner)) return base;
  }
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return base;
  return base.substr(0, dot);
}

std::vector<MediaItem> group_items(const std::vector<std::string_view>& names,
                                   const ContentIdentifier& content_identifier) {
  // Stems in the order they are first met, so the items come out in the order of the names.
  std::map<std::string, StemGroup> groups;
  std::vector<std::string> stems(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const ItemNameKind kind = item_name_kind(names[i]);
    if (kind == ItemNameKind::other) continue;
    stems[i] = to_lower_unicode(item_stem(names[i]));
    StemGroup& group = groups[stems[i]];
    switch (kind) {
      case ItemNameKind::photo:
        group.photos.push_back(i);
        break;
      case ItemNameKind::raw:
        group.raws.push_back(i);
        break;
      case ItemNameKind::video:
        group.videos.push_back(i);
        break;
      default:
        group.sidecars.push_back(i);
    }
  }

  std::vector<MediaItem> items;
  // The map runs in stem order, not input order; the sort at the end makes up for it.
  for (const auto& [stem, group] : groups) {
    std::vector<MediaItem> of_stem;
    // videos_used is the paired clip's position plus one, so 0 means that no clip was paired.
    size_t raws_used = 0, videos_used = 0;
    if (!group.photos.empty()) {
      MediaItem item;
      const size_t photo = group.photos.front();
      // The primary has to be pushed first, because MediaItem::primary() reads files.front().
      item.files.push_back({photo, ItemRole::primary});
      // Identifiers are read only where a stem pairs a photo with a clip.
      const std::optional<std::string> photo_id =
          content_identifier && !group.videos.empty() ? content_identifier(photo) : std::nullopt;
      for (size_t v = 0; v < group.videos.size(); ++v) {
        const size_t video = group.videos[v];
        if (photo_id) {
          const std::optional<std::string> video_id = content_identifier(video);
          // Only two known and different identifiers reject a clip. With photo "A" and clips "B",
          // "A", the first is passed over, the second becomes the motion clip, and videos_used
          // ends at 2.
          if (video_id && *video_id != *photo_id) continue;
        }
        item.files.push_back({video, ItemRole::motion});
        videos_used = v + 1;
        // The clips before the pairing one stay items of their own.
        break;
      }
      if (!group.raws.empty()) {
        item.files.push_back({group.raws.front(), ItemRole::raw});
        raws_used = 1;
      }
      of_stem.push_back(std::move(item));
      for (size_t p = 1; p < group.photos.size(); ++p) of_stem.push_back(MediaItem{{{group.photos[p], ItemRole::primary}}});
    }
    // Without a photo raws_used is still 0, so each raw becomes a primary; with one, the first raw
    // is already taken.
    for (size_t r = raws_used; r < group.raws.size(); ++r) of_stem.push_back(MediaItem{{{group.raws[r], ItemRole::primary}}});
    for (size_t v = 0; v < group.videos.size(); ++v) {
      const bool paired = videos_used > 0 && v == videos_used - 1;
      if (!paired) of_stem.push_back(MediaItem{{{group.videos[v], ItemRole::primary}}});
    }
    // Past this check front() below has an item to return.
    if (of_stem.empty()) continue;  // sidecars alone stay behind

    // A sidecar joins the first item of its stem; "NAME.EXT.xmp" the item holding NAME.EXT; a
    // ".thm" the item with a video.
    auto holds_video = [&](const MediaItem& item) {
      for (const ItemFile& file : item.files)
        if (item_name_kind(names[file.index]) == ItemNameKind::video) return true;
      return false;
    };
    for (size_t sidecar : group.sidecars) {
      const std::string_view name = names[sidecar];
      // The pointer stays valid because of_stem no longer grows; only the files inside its items
      // do.
      MediaItem* home = &of_stem.front();
      if (extension_is(name, ".thm")) {
        home = nullptr;
        for (MediaItem& item : of_stem)
          if (holds_video(item)) {
            home = &item;
            break;
          }
        if (!home) continue;
      } else if (extension_is(name, ".xmp")) {
        // "DSC_1.JPG.xmp" looks for "dsc_1.jpg" among the files. "DSC_1.xmp" looks for "dsc_1",
        // which matches no media file, so it stays with the first item.
        const std::string owner = ascii_lower(name.substr(0, name.size() - 4));
        for (MediaItem& item : of_stem)
          for (const ItemFile& file : item.files)
            if (ascii_lower(names[file.index]) == owner) home = &item;
      }
      home->files.push_back({sidecar, ItemRole::sidecar});
    }
    for (MediaItem& item : of_stem) items.push_back(std::move(item));
  }
  // An index is the primary of at most one item, so there are no ties for the unstable sort to
  // reorder.
  std::sort(items.begin(), items.end(), [](const MediaItem& a, const MediaItem& b) { return a.primary() < b.primary(); });
  return items;
}

}  // namespace plimber
