/*
 * Builds real files in a temporary archive and checks what list_archive_media reports for them,
 * while period_folders is tested directly on component lists. Contents and modification times are
 * set explicitly, because size and time decide the sort order, the thumbnail key and whether a
 * JPEG is read again. Expected paths are built from the canonical archive root, so they can be
 * compared as text with what the listing returns. Each test that touches the disk makes its own
 * TestArchive, so the tests need no order among themselves.
 */
#include "native/archive/archive_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "native/archive/archive_test_support.h"
#include "native/archive/cache_paths.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using testing::copy_fixture;
using testing::file_at;
using testing::TestArchive;

// Keeps the listing's order, so comparing the result with a literal vector checks the sorting too.
std::vector<std::string> names(const std::vector<ArchiveMediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.name);
  return out;
}

// Returns the first item of that name, or null when there is none. The pointer goes into the
// caller's vector, so it may be used only while that vector lives and is not changed.
const ArchiveMediaItem* find(const std::vector<ArchiveMediaItem>& items, const std::string& name) {
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.name == name; });
  return it == items.end() ? nullptr : &*it;
}

// The components include the file name, which therefore fills the month or day slot when the
// folders are too few.
TEST(ArchiveScanTest, PeriodComesFromTheFirstFourDigitComponentAndTheTwoAfterIt) {
  struct Case {
    std::vector<std::string> components;
    PeriodFolders expected;
  };
  // In the second case "2024" is the year and the next component, IMG_0002.mov, becomes the month,
  // leaving no day. With "1999" before "2024" the earlier one wins and "2024" moves to the month.
  // "20245" has five digits and "202" three, so neither counts as a year and all three fields stay
  // empty.
  const Case cases[] = {
      {{"2024", "Май", "2024-05-17", "IMG_0001.JPG"}, {"2024", "Май", "2024-05-17"}},
      {{"2024", "IMG_0002.mov"}, {"2024", "IMG_0002.mov", ""}},
      {{"2024", "Поездка", "clip.mp4"}, {"2024", "Поездка", "clip.mp4"}},
      {{"Разное", "clip.avi"}, {"", "", ""}},
      {{"1999", "2024", "Май", "a.jpg"}, {"1999", "2024", "Май"}},
      {{"Фото", "2023", "Июль", "2023-07-14", "deeper", "b.jpg"}, {"2023", "Июль", "2023-07-14"}},
      {{"20245", "202", "x.jpg"}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    PeriodFolders period = period_folders(c.components);
    EXPECT_EQ(period.year, c.expected.year) << c.components.back();
    EXPECT_EQ(period.month, c.expected.month) << c.components.back();
    EXPECT_EQ(period.day, c.expected.day) << c.components.back();
  }
}

TEST(ArchiveScanTest, ListsPhotosAndVideosOfTheWiderTableWithTheirStamp) {
  TestArchive archive;
  // Five bytes of content give the expected size of 5, and 1'715'900'000 seconds become
  // 1'715'900'000'000 in modifiedMs.
  file_at(archive.root / "2024/Май/2024-05-17/IMG_0001.JPG", "12345", 1'715'900'000);
  file_at(archive.root / "2024/IMG_0002.mov", "v", 1'715'900'000);
  file_at(archive.root / "Разное/clip.avi", "v", 1'715'900'000);
  file_at(archive.root / "Разное/scan.GIF", "g", 1'715'900'000);
  file_at(archive.root / "Разное/Photo.JPEG", "p", 1'715'900'000);
  // No extension, an empty one, and not media.
  file_at(archive.root / "Разное/.jpg", "x", 1'715'900'000);
  file_at(archive.root / "Разное/photo.", "x", 1'715'900'000);
  file_at(archive.root / "Разное/notes.txt", "x", 1'715'900'000);

  auto items = list_archive_media(archive.root.string());
  // Eight files are written and three are left out, so the upper-case .GIF and .JPEG must be among
  // the five.
  ASSERT_EQ(items.size(), 5u);
  const ArchiveMediaItem* photo = find(items, "IMG_0001.JPG");
  ASSERT_NE(photo, nullptr);
  // Comparing the dumped text of ordered JSON also fixes the order of the keys, and shows that
  // absent values are written as null rather than left out.
  EXPECT_EQ(photo->to_json().dump(),
            nlohmann::ordered_json({{"path", (archive.root / "2024/Май/2024-05-17/IMG_0001.JPG").string()},
                                    {"thumbnailPath", nullptr},
                                    {"name", "IMG_0001.JPG"},
                                    {"kind", "photo"},
                                    {"year", "2024"},
                                    {"month", "Май"},
                                    {"day", "2024-05-17"},
                                    {"size", 5},
                                    {"modifiedMs", 1'715'900'000'000ULL},
                                    {"motionPath", nullptr},
                                    {"motionPhoto", false},
                                    {"rawPath", nullptr},
                                    {"sidecars", nlohmann::ordered_json::array()},
                                    {"files", nlohmann::ordered_json::array(
                                                  {{{"path", (archive.root / "2024/Май/2024-05-17/IMG_0001.JPG").string()},
                                                    {"name", "IMG_0001.JPG"},
                                                    {"role", "primary"},
                                                    {"size", 5}}})}})
                .dump());
  EXPECT_EQ(find(items, "IMG_0002.mov")->kind, "video");
  EXPECT_EQ(find(items, "clip.avi")->kind, "video");
  EXPECT_EQ(find(items, "scan.GIF")->kind, "photo");
  EXPECT_EQ(find(items, "Photo.JPEG")->kind, "photo");
}

// One entry per item, grouped within each day folder by the import's rule, so an archive made
// before items shows its pairs too; the kind is the primary's.
TEST(ArchiveScanTest, ListsOneEntryPerItemWithItsCompanions) {
  TestArchive archive;
  // The pairs share a stem within this one folder; grouping does not reach across folders, which
  // the second IMG_0101.MOV below checks.
  const fs::path day = archive.root / "2023/Декабрь/2023-12-31";
  file_at(day / "IMG_0101.HEIC", "photo", 1'715'900'000);
  file_at(day / "IMG_0101.MOV", "clip!", 1'715'900'000);
  file_at(day / "IMG_0101.AAE", "edit", 1'715'900'000);
  file_at(day / "DSC_0042.JPG", "j", 1'715'900'000);
  file_at(day / "DSC_0042.NEF", "raw", 1'715'900'000);
  file_at(day / "DSC_0042.JPG.xmp", "x", 1'715'900'000);
  file_at(day / "MVI_0007.MP4", "v", 1'715'900'000);
  file_at(day / "MVI_0007.THM", "t", 1'715'900'000);
  // A sidecar with no photo or video of its stem forms no item and must not appear in the listing.
  file_at(day / "IMG_0300.AAE", "edit alone", 1'715'900'000);
  // The clip of another day's photo is a video of its own there.
  file_at(archive.root / "2024/Январь/2024-01-01/IMG_0101.MOV", "clip", 1'715'900'000);

  const auto items = list_archive_media(archive.root.string());
  struct Expected {
    const char* name;
    const char* kind;
    std::optional<std::string> motion, raw;
    std::vector<std::string> sidecars;
    std::vector<std::string> files;  // "name role size"
  };
  // Companion paths are compared as full text, so the prefix carries the separator.
  const std::string d = day.string() + "/";
  const Expected expected[] = {
      {"IMG_0101.HEIC", "photo", d + "IMG_0101.MOV", std::nullopt, {d + "IMG_0101.AAE"},
       {"IMG_0101.HEIC primary 5", "IMG_0101.MOV motion 5", "IMG_0101.AAE sidecar 4"}},
      {"DSC_0042.JPG", "photo", std::nullopt, d + "DSC_0042.NEF", {d + "DSC_0042.JPG.xmp"},
       {"DSC_0042.JPG primary 1", "DSC_0042.NEF raw 3", "DSC_0042.JPG.xmp sidecar 1"}},
      {"MVI_0007.MP4", "video", std::nullopt, std::nullopt, {d + "MVI_0007.THM"},
       {"MVI_0007.MP4 primary 1", "MVI_0007.THM sidecar 1"}},
  };
  // Ten files make four items: the three groups below and the clip of the other day. The lone
  // IMG_0300.AAE adds nothing.
  ASSERT_EQ(items.size(), 4u) << ::testing::PrintToString(names(items));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const ArchiveMediaItem* item = find(items, e.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, e.kind);
    EXPECT_EQ(item->motion_path, e.motion);
    EXPECT_EQ(item->raw_path, e.raw);
    EXPECT_EQ(item->sidecars, e.sidecars);
    // Each file is flattened to one string, such as "IMG_0101.MOV motion 5", so a single
    // comparison covers name, role, size and order, with the primary first.
    std::vector<std::string> files;
    for (const ArchiveItemFile& file : item->files)
      files.push_back(file.name + " " + file.role + " " + std::to_string(file.size));
    EXPECT_EQ(files, e.files);
  }
  const std::vector<std::string> listed = names(items);
  // The clip beside the HEIC is listed only as its companion. The count comes first because find
  // stops at the first match; with exactly one entry, the day then proves that it is the January
  // file.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "IMG_0101.MOV"), 1);
  EXPECT_EQ(find(items, "IMG_0101.MOV")->day, "2024-01-01");
}

// A motion photo whose name says nothing of its clip (Samsung's) is found by its XMP; other
// JPEGs, and photos of other formats, are not.
TEST(ArchiveScanTest, FlagsAMotionPhotoByItsXmp) {
  TestArchive archive;
  const fs::path day = archive.root / "2024/Январь/2024-01-01";
  copy_fixture("media/items/20240101_120000.jpg", day / "20240101_120000.jpg");
  copy_fixture("media/items/PXL_20240308_100000000.MP.jpg", day / "PXL_20240308_100000000.MP.jpg");
  // The copy gets a name of the same pattern as the motion photo above, so only the content can
  // tell the two apart.
  copy_fixture("media/items/pair.jpg", day / "20240101_130000.jpg");
  // The XMP of a motion photo in a PNG is not looked for.
  copy_fixture("media/items/20240101_120000.jpg", day / "20240101_140000.png");
  const auto items = list_archive_media(archive.root.string());
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(find(items, "20240101_120000.jpg")->motion_photo);
  EXPECT_TRUE(find(items, "PXL_20240308_100000000.MP.jpg")->motion_photo);
  EXPECT_FALSE(find(items, "20240101_130000.jpg")->motion_photo);
  EXPECT_FALSE(find(items, "20240101_140000.png")->motion_photo);
  EXPECT_EQ(find(items, "20240101_120000.jpg")->to_json()["motionPhoto"], true);
}

// Listing again reads no JPEG again: a file changed behind the listing's back with its size and
// time kept keeps its mark; once its time changes it is read anew.
TEST(ArchiveScanTest, AMotionPhotoIsReadOncePerVersionOfTheFile) {
  TestArchive archive;
  const fs::path photo = archive.root / "2024/Январь/2024-01-01/20240101_120000.jpg";
  // The bytes are kept in memory so that a changed version can be written back under the same
  // path.
  std::string bytes = nolika_test::read_file(testing::fixture("media/items/20240101_120000.jpg"));
  file_at(photo, bytes, 1'704'110'400);
  EXPECT_TRUE(list_archive_media(archive.root.string()).at(0).motion_photo);

  // Both texts are 22 characters long, so only one digit changes and the file size stays the same.
  // If the fixture lacked this text, replace would throw std::out_of_range.
  bytes.replace(bytes.find("GCamera:MotionPhoto=\"1"), 22, "GCamera:MotionPhoto=\"0");
  // Size and time equal those of the first version, so the remembered mark still answers true
  // although the XMP now says 0.
  file_at(photo, bytes, 1'704'110'400);
  EXPECT_TRUE(list_archive_media(archive.root.string()).at(0).motion_photo);
  // One second more makes this a new version, so the JPEG is read again and the 0 takes effect.
  file_at(photo, bytes, 1'704'110'401);
  EXPECT_FALSE(list_archive_media(archive.root.string()).at(0).motion_photo);
}

// Only the exact name is skipped. This needs a file system that tells upper from lower case;
// otherwise .Plimber and .plimber would be one folder.
TEST(ArchiveScanTest, SkipsTheStoreFolderAtAnyDepthButNotItsLookAlikes) {
  TestArchive archive;
  file_at(archive.root / ".plimber/thumbnails/0123456789abcdef.jpg", "t", 1'700'000'000);
  file_at(archive.root / "2024/Май/.plimber/hidden.jpg", "t", 1'700'000'000);
  file_at(archive.root / ".Plimber/upper.jpg", "t", 1'700'000'000);
  file_at(archive.root / "plimber/plain.jpg", "t", 1'700'000'000);
  file_at(archive.root / ".hidden/dot.jpg", "t", 1'700'000'000);

  auto listed = names(list_archive_media(archive.root.string()));
  // Sorted here so that the test checks only which files are listed, not their order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"dot.jpg", "plain.jpg", "upper.jpg"}));
}

TEST(ArchiveScanTest, NeverFollowsOrListsSymbolicLinks) {
  TestArchive archive;
  // A separate temporary folder, so far.jpg can be reached from the archive only through the
  // links.
  testing::TempDir outside;
  file_at(outside / "photos/far.jpg", "f", 1'700'000'000);
  file_at(archive.root / "2024/real.jpg", "r", 1'700'000'000);
  fs::create_symlink(outside / "photos/far.jpg", archive.root / "2024/link.jpg");
  fs::create_symlink(outside / "photos", archive.root / "2024/linked-folder");
  // A link back to its own neighbour folder: a walk that followed it would list real.jpg a second
  // time.
  fs::create_symlink(archive.root / "2024", archive.root / "loop");

  EXPECT_EQ(names(list_archive_media(archive.root.string())), std::vector<std::string>{"real.jpg"});
}

// The times are chosen to work against the day order: early.jpg is newer than everything of May 17
// yet follows it, and undated.jpg is the newest of all but comes last because its empty day sorts
// below any date. Among equal times, bytes decide: "A" (0x41), "B" (0x42), "a" (0x61). A
// case-sensitive file system is needed to hold both A.jpg and a.jpg.
TEST(ArchiveScanTest, SortsByDayDescendingThenNewestThenNameBytewise) {
  TestArchive archive;
  const fs::path may17 = archive.root / "2024/Май/2024-05-17";
  file_at(may17 / "a.jpg", "x", 1'700'000'000);
  file_at(may17 / "B.jpg", "x", 1'700'000'000);
  file_at(may17 / "A.jpg", "x", 1'700'000'000);
  file_at(may17 / "newer.jpg", "x", 1'700'000'500);
  file_at(archive.root / "2024/Май/2024-05-02/early.jpg", "x", 1'800'000'000);
  file_at(archive.root / "Разное/undated.jpg", "x", 1'900'000'000);

  EXPECT_EQ(names(list_archive_media(archive.root.string())),
            (std::vector<std::string>{"newer.jpg", "A.jpg", "B.jpg", "a.jpg", "early.jpg", "undated.jpg"}));
}

TEST(ArchiveScanTest, FindsTheCachedThumbnailJpgFirstAndOnlyForTheCurrentStamp) {
  TestArchive archive;
  const fs::path photo = archive.root / "2024/Май/2024-05-17/IMG.jpg";
  const fs::path clip = archive.root / "2024/Май/2024-05-17/clip.mov";
  file_at(photo, "photo", 1'700'000'000);
  file_at(clip, "clip", 1'700'000'000);
  // These must match the files just written: "photo" is 5 bytes, "clip" is 4, and the seconds are
  // multiplied by 1000. A stamp that is off gives another key, and the listing would not find the
  // thumbnail.
  const FileStamp photo_stamp{5, 1'700'000'000'000ULL}, clip_stamp{4, 1'700'000'000'000ULL};
  const fs::path jpg = archive_thumbnail_path(archive.root, photo, photo_stamp, "jpg");
  testing::write_file(jpg, "t");
  // The photo has both a .jpg and a .png under the same key, so the result shows which is
  // preferred; the clip has only a .png.
  testing::write_file(archive_thumbnail_path(archive.root, photo, photo_stamp, "png"), "t");
  const fs::path png = archive_thumbnail_path(archive.root, clip, clip_stamp, "png");
  testing::write_file(png, "t");

  auto items = list_archive_media(archive.root.string());
  EXPECT_EQ(find(items, "IMG.jpg")->thumbnail_path, jpg.string());
  EXPECT_EQ(find(items, "clip.mov")->thumbnail_path, png.string());

  // Touched after its thumbnail was made: a new stamp, so no thumbnail yet.
  file_at(photo, "photo", 1'700'000'001);
  // The old thumbnails are still on disk, but the changed time leads to another key. The temporary
  // vector lives until the end of the full expression, so the pointer from find is still valid
  // here.
  EXPECT_EQ(find(list_archive_media(archive.root.string()), "IMG.jpg")->thumbnail_path, std::nullopt);
}

TEST(ArchiveScanTest, AnArchiveGivenThroughALinkIsListedFromItsCanonicalRoot) {
  TestArchive archive;
  file_at(archive.root / "real/2024/x.jpg", "x", 1'700'000'000);
  fs::create_symlink(archive.root / "real", archive.root / "alias");
  // The path goes through the link, into 2024 and back out, so it resolves to "real". Item paths
  // must start there, since cache keys are computed from the path text.
  auto items = list_archive_media((archive.root / "alias/./2024/..").string());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, (archive.root / "real/2024/x.jpg").string());
}

TEST(ArchiveScanTest, MissingArchiveIsEmptyAndAFileIsRefused) {
  TestArchive archive;
  // An empty path and a missing folder are ordinary empty results, not errors.
  EXPECT_TRUE(list_archive_media("").empty());
  EXPECT_TRUE(list_archive_media((archive.root / "nothing").string()).empty());
  file_at(archive.root / "file.jpg", "x", 1'700'000'000);
  // Caught by hand rather than with EXPECT_THROW, because the exact message is part of what is
  // checked.
  try {
    list_archive_media((archive.root / "file.jpg").string());
    FAIL() << "a file was accepted as the archive";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Архив должен быть папкой.");
  }
}

TEST(ArchiveScanTest, AnUnreadableFolderFailsTheWholeListingWithItsPathAndTheSystemError) {
  // Permission bits do not stop root, so the failure could not be produced.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TestArchive archive;
  // A readable photo beside the locked folder shows that no partial listing is returned.
  file_at(archive.root / "2024/ok.jpg", "x", 1'700'000'000);
  fs::create_directories(archive.root / "2024/locked");
  fs::permissions(archive.root / "2024/locked", fs::perms::none);
  try {
    list_archive_media(archive.root.string());
    FAIL() << "the listing ignored an unreadable folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Не удалось прочитать папку " + (archive.root / "2024/locked").string() +
                                             ": Permission denied (os error 13)");
  }
  // Restores access so that the folder can be opened and removed again.
  fs::permissions(archive.root / "2024/locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace sorvena
