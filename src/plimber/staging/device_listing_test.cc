/*
 * Runs one fixed helper output through both readers of it: device_listing must give the expected
 * records in order, and without_listing_lines must give the text without its listing lines. The
 * output holds a file for each way a record can end, plus a malformed listing line, so a change to
 * the sample text usually needs a change to the expected table too.
 */
#include "plimber/staging/device_listing.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

// One helper run as it prints (Windows line ends on two lines, as a helper there writes them).
const char* kOutput =
    "DEVICE: iPhone Маши\n"
    "LISTED: 739 1700000000 media /DCIM/100APPLE/IMG_0001.HEIC\n"
    "LISTED: 1696 - media_choice /DCIM/100APPLE/IMG 0001.MOV\r\n"
    "LISTED: 8 1700000001 not_media /DCIM/100APPLE/IMG_0001.AAE\n"
    "LISTED: 3362 1700000002 media /DCIM/100APPLE/IMG_0002.JPG\r\n"
    "LISTED: 500 1700000003 media /DCIM/100APPLE/IMG_0003.JPG\n"
    "LISTED: 600 1700000004 media /DCIM/100APPLE/IMG_0004.JPG\n"
    "LISTED: 700 1700000005 media /DCIM/100APPLE/IMG_0005.JPG\n"
    "LISTED: broken line\n"
    "PLAN: media=5 bytes=5901\n"
    "SKIPPED_IMPORTED: 739 /DCIM/100APPLE/IMG_0001.HEIC\n"
    "STARTED: 3362 /DCIM/100APPLE/IMG_0002.JPG\n"
    "DOWNLOADED: 3362 /DCIM/100APPLE/IMG_0002.JPG\n"
    "SKIPPED_EXISTING: 500 /DCIM/100APPLE/IMG_0003.JPG\n"
    "ERROR: /DCIM/100APPLE/IMG_0004.JPG: Файл не читается: нет доступа\n"
    "DONE: media=5 downloaded=1 skipped_existing=1 skipped_imported=1 failed=1 bytes=3362\n";

TEST(DeviceListing, EveryListedFileWithWhatTheDownloadDidWithIt) {
  struct Expected {
    const char* path;
    int64_t size, mtime;
    const char* outcome;
    const char* detail;
  };
  // Seven rows for eight LISTED lines, because "broken line" has no numeric size. The "-" of the
  // MOV file becomes mtime 0, and its path keeps the space but not the carriage return.
  const Expected expected[] = {
      {"/DCIM/100APPLE/IMG_0001.HEIC", 739, 1700000000, listed_outcome::known, ""},
      {"/DCIM/100APPLE/IMG 0001.MOV", 1696, 0, listed_outcome::media_choice, ""},
      {"/DCIM/100APPLE/IMG_0001.AAE", 8, 1700000001, listed_outcome::not_media, ""},
      {"/DCIM/100APPLE/IMG_0002.JPG", 3362, 1700000002, listed_outcome::downloaded, ""},
      {"/DCIM/100APPLE/IMG_0003.JPG", 500, 1700000003, listed_outcome::downloaded, ""},
      {"/DCIM/100APPLE/IMG_0004.JPG", 600, 1700000004, listed_outcome::failed, "Файл не читается: нет доступа"},
      // Listed, then the run ended (a stop, a lost phone) before it was fetched.
      {"/DCIM/100APPLE/IMG_0005.JPG", 700, 1700000005, listed_outcome::not_fetched, ""},
  };
  const std::vector<ListedSourceFile> files = device_listing(kOutput);
  // Must stop the test on a mismatch, since the loop below uses the index of `files` on `expected`
  // as well.
  ASSERT_EQ(files.size(), std::size(expected));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(files[i].path, expected[i].path);
    EXPECT_EQ(files[i].size, expected[i].size);
    EXPECT_EQ(files[i].mtime, expected[i].mtime);
    EXPECT_EQ(files[i].outcome, expected[i].outcome);
    EXPECT_EQ(files[i].detail, expected[i].detail);
  }
}

TEST(DeviceListing, TheListingLinesAreLeftOutOfWhatTheUserReadsAndNothingElseIs) {
  const std::string shown = without_listing_lines(kOutput);
  // The malformed listing line must go too: the filter looks at the prefix alone, not at whether
  // the line can be parsed.
  EXPECT_EQ(shown.find("LISTED"), std::string::npos);
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "DEVICE: iPhone Маши");
  // The newline before PLAN shows that the lines on both sides of the removed block are still
  // separated, and that no blank lines are left in its place.
  EXPECT_NE(shown.find("\nPLAN: media=5 bytes=5901\nSKIPPED_IMPORTED: 739 /DCIM/100APPLE/IMG_0001.HEIC\n"), std::string::npos);
  EXPECT_NE(shown.find("ERROR: /DCIM/100APPLE/IMG_0004.JPG: Файл не читается: нет доступа"), std::string::npos);
  EXPECT_TRUE(device_listing("DEVICE: x\nDONE: media=0\n").empty());  // a helper that lists nothing
}

}  // namespace
}  // namespace plimber
