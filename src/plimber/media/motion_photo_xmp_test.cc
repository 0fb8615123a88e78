/*
 * Checks motion photo detection at two levels: on the text of an XMP packet, and on whole JPEG
 * files. Most JPEGs are assembled in memory from small segment builders, written to a temporary
 * folder and read back through is_motion_photo_jpeg, so each case controls exactly where the XMP
 * lies and how it is damaged.
 */
#include "plimber/media/motion_photo_xmp.h"

#include <gtest/gtest.h>

#include <string>

#include "plimber/media/media_test_support.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

using media_test::media_fixtures;

// A segment's length field counts its own two bytes but not the marker's, hence the + 2. It is
// stored high byte first and holds at most 65,535, so contents may have up to 65,533 bytes.
std::string segment(unsigned char marker, const std::string& contents) {
  const size_t length = contents.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length)} +
         contents;
}

std::string xmp_segment(const std::string& packet) {
  // The explicit 29 keeps the NUL that ends the XMP header; a plain C string would drop it.
  return segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// The scan segment has zero bytes in its length, so it too is built with an explicit size.
const std::string kSoi = "\xFF\xD8", kScan = std::string("\xFF\xDA\x00\x02", 4) + "picture\xFF\xD9";
const std::string kMotion = "<rdf:Description GCamera:MotionPhoto=\"1\" GCamera:MotionPhotoVersion=\"1\"/>";

// The value must follow the name directly, so "MotionPhotoVersion" and "MicroVideoOffset" do not
// count even when set to 1.
TEST(MotionPhotoXmp, TheMarksOfAnXmpPacket) {
  struct Case {
    const char* xmp;
    bool motion;
  };
  const Case cases[] = {
      {"GCamera:MotionPhoto=\"1\"", true},
      {"Camera:MotionPhoto='1'", true},
      {"<GCamera:MicroVideo>1</GCamera:MicroVideo>", true},
      {"GCamera:MotionPhoto=\"0\"", false},
      {"GCamera:MotionPhotoVersion=\"1\"", false},
      {"GCamera:MicroVideoOffset=\"1\"", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(xmp_marks_motion_photo(c.xmp), c.motion) << c.xmp;
}

TEST(MotionPhotoXmp, FindsTheXmpSegmentOfAJpegWithinItsBounds) {
  nolika_test::TempFolder temp;
  // About 60,000 bytes: one of these plus the 10,000-byte segment puts the XMP past the first
  // 65,536 bytes, and five put it past the 262,144-byte limit.
  const std::string exif = segment(0xE1, "Exif\0\0" + std::string(60'000, 'e'));
  struct Case {
    const char* what;
    std::string bytes;
    bool motion;
  };
  const Case cases[] = {
      {"a Samsung motion photo", nolika_test::read_file(media_fixtures() / "items/20240101_120000.jpg"), true},
      {"a Pixel motion photo", nolika_test::read_file(media_fixtures() / "items/PXL_20240308_100000000.MP.jpg"), true},
      {"a photo without XMP", nolika_test::read_file(media_fixtures() / "items/pair.jpg"), false},
      {"the XMP behind a large Exif segment, past the first read",
       kSoi + exif + segment(0xE0, std::string(10'000, 'j')) + xmp_segment(kMotion) + kScan, true},
      {"XMP saying no", kSoi + xmp_segment("GCamera:MotionPhoto=\"0\"") + kScan, false},
      {"the XMP after the picture data starts", kSoi + kScan + xmp_segment(kMotion), false},
      {"the XMP further than a header reaches",
       kSoi + exif + exif + exif + exif + exif + xmp_segment(kMotion) + kScan, false},
      {"an XMP segment cut short", kSoi + xmp_segment(kMotion).substr(0, 60), false},
      {"a segment length of 0", kSoi + std::string("\xFF\xE1\x00\x00", 4) + xmp_segment(kMotion), false},
      {"no JPEG", "GIF89a" + xmp_segment(kMotion), false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_motion_photo_jpeg(nolika_test::write_file(temp / "photo.jpg", c.bytes)), c.motion) << c.what;
  // A file that cannot be opened gives false, not an exception.
  EXPECT_FALSE(is_motion_photo_jpeg(temp / "nowhere.jpg"));
}

}  // namespace
}  // namespace plimber
