/*
 * Checks the item rule on lists of names, with no files on disk. A helper runs group_items and
 * renders each item as one line of text, so a case is just names in and lines out, compared in
 * order. Content identifiers come from a map or a lambda in place of file reads, which lets the
 * tests set them freely and record which files were asked for.
 */
#include "plimber/media/media_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace plimber {
namespace {

// Each item as "NAME:role NAME:role ...", in the rule's order.
std::vector<std::string> items_of(const std::vector<std::string>& names,
                                  const std::map<std::string, std::string>& identifiers = {}) {
  // The views point into `names`, which outlives the call below.
  std::vector<std::string_view> views(names.begin(), names.end());
  ContentIdentifier identifier;
  // With no identifiers given the function stays empty, and group_items then pairs by stem alone.
  if (!identifiers.empty()) {
    identifier = [&](size_t i) -> std::optional<std::string> {
      // The index group_items passes is a place in `names`, so it leads back to the name the map
      // is keyed by. A name missing from the map acts as a file without an identifier.
      const auto it = identifiers.find(names[i]);
      if (it == identifiers.end()) return std::nullopt;
      return it->second;
    };
  }
  std::vector<std::string> out;
  for (const MediaItem& item : group_items(views, identifier)) {
    std::string text;
    for (const ItemFile& file : item.files) {
      if (!text.empty()) text += ' ';
      text += names[file.index] + ":" + item_role_name(file.role);
    }
    out.push_back(text);
  }
  return out;
}

TEST(MediaItem, TheRuleOnOneFolder) {
  // The order of `names` matters: it decides which photo or clip of a stem counts as the first,
  // and the order of the expected items.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> items;
  };
  // In the two-photo case IMG_5.HEIC comes first, so it takes the first clip, IMG_5.MOV; the JPG
  // and the MP4 are left as primaries of their own. In the raw case the NEF is listed first, yet
  // the JPG is the primary, because a photo outranks a raw whatever the order.
  const Case cases[] = {
      {"live photo with its edit file, stems in other cases",
       {"IMG_0101.HEIC", "img_0101.mov", "IMG_0101.AAE"},
       {"IMG_0101.HEIC:primary img_0101.mov:motion IMG_0101.AAE:sidecar"}},
      {"an iPhone edit is an item of its own",
       {"IMG_0101.HEIC", "IMG_0101.MOV", "IMG_E0101.HEIC", "IMG_E0101.MOV"},
       {"IMG_0101.HEIC:primary IMG_0101.MOV:motion", "IMG_E0101.HEIC:primary IMG_E0101.MOV:motion"}},
      {"raw + JPEG with both XMP namings",
       {"DSC_0042.NEF", "DSC_0042.JPG", "DSC_0042.xmp", "DSC_0042.JPG.xmp", "DSC_0042.NEF.XMP"},
       {"DSC_0042.JPG:primary DSC_0042.NEF:raw DSC_0042.xmp:sidecar DSC_0042.JPG.xmp:sidecar "
        "DSC_0042.NEF.XMP:sidecar"}},
      {"a DNG beside a JPEG is its raw", {"PXL_1.dng", "PXL_1.jpg"}, {"PXL_1.jpg:primary PXL_1.dng:raw"}},
      {"a raw alone and a clip alone are items of their own, with their sidecars",
       {"DSC_1.CR2", "DSC_1.xmp", "MVI_2.MP4", "MVI_2.THM"},
       {"DSC_1.CR2:primary DSC_1.xmp:sidecar", "MVI_2.MP4:primary MVI_2.THM:sidecar"}},
      {"a thumbnail file beside a photo only is no sidecar", {"IMG_3.JPG", "IMG_3.THM"}, {"IMG_3.JPG:primary"}},
      {"sidecars without media stay behind", {"IMG_4.AAE", "IMG_4.xmp", "notes.txt"}, {}},
      {"a second photo and a second clip of one stem are items of their own",
       {"IMG_5.HEIC", "IMG_5.JPG", "IMG_5.MOV", "IMG_5.MP4"},
       {"IMG_5.HEIC:primary IMG_5.MOV:motion", "IMG_5.JPG:primary", "IMG_5.MP4:primary"}},
      {"stems compare in Unicode lower case", {"Ёлка.JPG", "ёлка.mov"}, {"Ёлка.JPG:primary ёлка.mov:motion"}},
      {"names that only start alike are apart", {"IMG_6.JPG", "IMG_66.MOV", "IMG_6.JPG.json"},
       {"IMG_6.JPG:primary", "IMG_66.MOV:primary"}},
  };
  for (const Case& c : cases) EXPECT_EQ(items_of(c.names), c.items) << c.what;
}

TEST(MediaItem, ContentIdentifiersThatDifferKeepAClipApart) {
  const std::vector<std::string> names = {"IMG_7.HEIC", "IMG_7.MOV"};
  // "A" against "B" splits a pair that the stem alone would have joined.
  EXPECT_EQ(items_of(names, {{"IMG_7.HEIC", "A"}, {"IMG_7.MOV", "B"}}),
            (std::vector<std::string>{"IMG_7.HEIC:primary", "IMG_7.MOV:primary"}));
  EXPECT_EQ(items_of(names, {{"IMG_7.HEIC", "A"}, {"IMG_7.MOV", "A"}}),
            (std::vector<std::string>{"IMG_7.HEIC:primary IMG_7.MOV:motion"}));
  // One side without an identifier: the stem decides.
  EXPECT_EQ(items_of(names, {{"IMG_7.HEIC", "A"}}), (std::vector<std::string>{"IMG_7.HEIC:primary IMG_7.MOV:motion"}));
}

// Reading an identifier costs a file read: only a stem holding both a photo and a clip is asked.
TEST(MediaItem, IdentifiersAreAskedOnlyWhereAStemPairsAPhotoAndAClip) {
  // Only IMG_1 has both a photo and a clip. IMG_2 is a lone photo, IMG_3 and IMG_5 are lone clips,
  // and DSC_4 pairs a photo with a raw, which needs no identifier.
  const std::vector<std::string> names = {"IMG_1.HEIC", "IMG_1.MOV",  "IMG_1.AAE", "IMG_2.JPG",
                                          "IMG_3.MP4",  "DSC_4.NEF", "DSC_4.JPG", "IMG_5.MOV"};
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> asked;
  group_items(views, [&](size_t i) -> std::optional<std::string> {
    asked.push_back(names[i]);
    // One answer for both files keeps the pair together, so the lookups do not stop at a missing
    // identifier.
    return "same";
  });
  // Sorting leaves the order of the lookups open, but the comparison still fails if a file is
  // asked twice.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"IMG_1.HEIC", "IMG_1.MOV"}));
}

TEST(MediaItem, StemsAndTails) {
  EXPECT_EQ(item_stem("IMG_0101.HEIC"), "IMG_0101");
  EXPECT_EQ(item_stem("IMG_0101.HEIC.xmp"), "IMG_0101");
  EXPECT_EQ(item_stem("IMG_0101.xmp"), "IMG_0101");
  // ".trip" is no media extension, so only ".xmp" is cut off. In "IMG_0101.HEIC.xmp" both endings
  // go.
  EXPECT_EQ(item_stem("my.trip.xmp"), "my.trip");
  EXPECT_EQ(item_stem(".hidden"), ".hidden");
}

}  // namespace
}  // namespace plimber
