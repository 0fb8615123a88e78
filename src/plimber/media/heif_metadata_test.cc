#include "plimber/media/heif_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "plimber/media/media_test_support.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

using media_test::media_fixtures;

// libheif reads the boxes through our own buffered reader: small reads that cross the buffer's
// edge, seeks back and forth and reads of whole items must all give the bytes of the file.
TEST(HeifMetadata, FindsTheExifItemOfAHeic) {
  const HeifMetadata items = heif_metadata(media_fixtures() / "heic-exif.heic");
  ASSERT_GE(items.exif.size(), 8u);
  EXPECT_TRUE(items.exif.compare(0, 4, "II*\0", 4) == 0 || items.exif.compare(0, 4, "MM\0*", 4) == 0);
  EXPECT_NE(items.exif.find("2023:12:31 23:30:00"), std::string::npos);
}

// A file cut short (a copy that stopped, a card pulled out) fails to read where the boxes claim
// more than there is: never bytes from beyond its end, never a crash.
TEST(HeifMetadata, ACutFileGivesTheSameItemsOrNone) {
  const std::string whole = nolika_test::read_file(media_fixtures() / "heic-exif.heic");
  const HeifMetadata complete = heif_metadata(media_fixtures() / "heic-exif.heic");
  nolika_test::TempFolder temp;
  for (size_t length : {size_t{0}, size_t{7}, size_t{24}, whole.size() / 8, whole.size() / 3, whole.size() / 2,
                        whole.size() - 1}) {
    SCOPED_TRACE(length);
    const auto cut = nolika_test::write_file(temp / "cut.heic", whole.substr(0, length));
    const HeifMetadata items = heif_metadata(cut);
    if (!items.exif.empty()) {
      EXPECT_EQ(items.exif, complete.exif);
    }
    if (!items.xmp.empty()) {
      EXPECT_EQ(items.xmp, complete.xmp);
    }
  }
  EXPECT_TRUE(heif_metadata(temp / "missing.heic").exif.empty());
}

}  // namespace
}  // namespace plimber
