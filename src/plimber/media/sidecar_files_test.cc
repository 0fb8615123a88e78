/*
 * Checks which sidecars are matched to a media file, and in what order, using only lists of names:
 * no file is created or opened. One helper fills an index for a single folder and another reduces
 * the Takeout results to bare file names, so that the cases stay short. The folder's name is not
 * ASCII, which shows that such bytes pass through the lookup unchanged.
 */
#include "plimber/media/sidecar_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plimber {
namespace {

SidecarFiles folder_of(const std::vector<std::string>& names, const std::string& folder = "/a/Фото") {
  SidecarFiles sidecars;
  for (const std::string& name : names) sidecars.add(folder + "/" + name);
  return sidecars;
}

// Looks in the default folder of folder_of, so the index must have been built with that default.
std::vector<std::string> takeout_names(const SidecarFiles& sidecars, const std::string& media) {
  std::vector<std::string> names;
  for (const TakeoutCandidate& c : sidecars.takeout_sidecars("/a/Фото/" + media)) {
    names.push_back(c.path.substr(c.path.rfind('/') + 1));
  }
  return names;
}

TEST(SidecarFiles, XmpSidecarsWithAndWithoutTheExtensionAnyCase) {
  const SidecarFiles sidecars = folder_of({"IMG_1.CR2.xmp", "IMG_1.XMP", "IMG_2.xmp", "IMG_10.jpg.xmp"});
  // Lookup ignores case, but the path returned keeps the listed spelling, here ".XMP"; the name
  // with the full extension comes first.
  EXPECT_EQ(sidecars.xmp_sidecars("/a/Фото/IMG_1.CR2"),
            (std::vector<std::string>{"/a/Фото/IMG_1.CR2.xmp", "/a/Фото/IMG_1.XMP"}));
  EXPECT_EQ(sidecars.xmp_sidecars("/a/Фото/IMG_2.JPG"), (std::vector<std::string>{"/a/Фото/IMG_2.xmp"}));
  // Only the last extension is dropped, so this asks for "IMG_1.jpg.jpg.xmp" and "IMG_1.jpg.xmp",
  // never for "IMG_1.XMP".
  EXPECT_TRUE(sidecars.xmp_sidecars("/a/Фото/IMG_1.jpg.jpg").empty());
  // "IMG_10.jpg.xmp" names another extension, and ".jpg" and ".jpeg" are not treated as the same.
  EXPECT_TRUE(sidecars.xmp_sidecars("/a/Фото/IMG_10.JPEG").empty());
  // Another folder's sidecar is not this file's.
  EXPECT_TRUE(sidecars.xmp_sidecars("/a/Другое/IMG_1.CR2").empty());
  EXPECT_TRUE(sidecars.xmp_sidecars("/a/IMG_1.CR2").empty());
}

TEST(SidecarFiles, TakeoutFormsAndTheirCopyNumbers) {
  struct Case {
    const char* media;
    std::vector<std::string> sidecars;  // in the folder
    std::vector<std::string> expected;  // best first
  };
  // Expected lists are compared in order, so they also fix the ranking: the supplemental form
  // before the plain one, and the media file's own name before the name without its copy number.
  // In the cut cases the part before "(2)" and ".json" is exactly 46 bytes, as with a 41-byte name
  // followed by ".supp". In the last case the media name has no copy number, so a sidecar numbered
  // "(1)" is not its own.
  const Case cases[] = {
      {"IMG_1.JPG", {"IMG_1.JPG.json"}, {"IMG_1.JPG.json"}},
      {"IMG_1.JPG",
       {"IMG_1.JPG.supplemental-metadata.json", "IMG_1.JPG.json"},
       {"IMG_1.JPG.supplemental-metadata.json", "IMG_1.JPG.json"}},
      // The second file of one name: its number follows the extension in the sidecar's name.
      {"IMG_1(1).JPG", {"IMG_1.JPG.json", "IMG_1.JPG(1).json"}, {"IMG_1.JPG(1).json"}},
      {"IMG_1(1).JPG",
       {"IMG_1.JPG.supplemental-metadata(1).json"},
       {"IMG_1.JPG.supplemental-metadata(1).json"}},
      // A name with brackets of its own keeps its own sidecar first.
      {"IMG_1(1).JPG",
       {"IMG_1(1).JPG.json", "IMG_1.JPG(1).json"},
       {"IMG_1(1).JPG.json", "IMG_1.JPG(1).json"}},
      // Cut to 46 bytes before "(1).json".
      {"Screenshot_20241227_105539_Edge.jpg",
       {"Screenshot_20241227_105539_Edge.jpg.supplement.json"},
       {"Screenshot_20241227_105539_Edge.jpg.supplement.json"}},
      {"D7157814-D2D5-4A62-AFCE-9CF465CB7D66.jpeg",
       {"D7157814-D2D5-4A62-AFCE-9CF465CB7D66.jpeg.supp.json"},
       {"D7157814-D2D5-4A62-AFCE-9CF465CB7D66.jpeg.supp.json"}},
      {"Screenshot_20220207_102421_com.snapchat.android.jpg",
       {"Screenshot_20220207_102421_com.snapchat.androi.json"},
       {"Screenshot_20220207_102421_com.snapchat.androi.json"}},
      {"Screenshot_20241227_105539_Edge(2).jpg",
       {"Screenshot_20241227_105539_Edge.jpg.supplement(2).json"},
       {"Screenshot_20241227_105539_Edge.jpg.supplement(2).json"}},
      // An edited copy goes with its original's sidecar.
      {"IMG_1-edited.JPG", {"IMG_1.JPG.json"}, {"IMG_1.JPG.json"}},
      // Not this file's.
      {"IMG_10.JPG", {"IMG_1.JPG.json", "IMG_100.JPG.json", "IMG_10.json"}, {}},
      {"IMG_1.JPG", {"IMG_1.JPG(1).json", "metadata.json"}, {}},
  };
  for (const Case& c : cases) {
    // Names the media file in a failure message, since all the cases share one check.
    SCOPED_TRACE(c.media);
    EXPECT_EQ(takeout_names(folder_of(c.sidecars), c.media), c.expected);
  }
}

TEST(SidecarFiles, ACutNameAsksForTheTitleCheck) {
  const SidecarFiles sidecars =
      folder_of({"Screenshot_20241227_105539_Edge.jpg.supplement.json", "IMG_1.JPG(1).json"});
  // The 35-byte name and the supplemental part make 57 bytes, so only the name cut to 46 matches,
  // and the flag tells the reader to compare titles.
  const auto cut = sidecars.takeout_sidecars("/a/Фото/Screenshot_20241227_105539_Edge.jpg");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(cut[0].name_was_cut);
  EXPECT_EQ(cut[0].original_name, "Screenshot_20241227_105539_Edge.jpg");
  const auto numbered = sidecars.takeout_sidecars("/a/Фото/IMG_1(1).JPG");
  ASSERT_EQ(numbered.size(), 1u);
  EXPECT_FALSE(numbered[0].name_was_cut);
  // The name to compare with a title is the one without the copy number, not the media file's
  // present name.
  EXPECT_EQ(numbered[0].original_name, "IMG_1.JPG");
}

TEST(SidecarFiles, OnlyXmpAndJsonAreSidecars) {
  for (const char* name : {"a.xmp", "A.XMP", "a.jpg.json", "b.JSON"})
    EXPECT_TRUE(is_sidecar_name(name)) << name;
  // The dot is part of the match, so a bare "xmp" fails, and the extension must end the name,
  // which rules out "a.xmp.jpg" and "a.jsonl".
  for (const char* name : {"a.jpg", "xmp", "a.xmp.jpg", "a.aae", "a.jsonl"})
    EXPECT_FALSE(is_sidecar_name(name)) << name;
}

}  // namespace
}  // namespace plimber
