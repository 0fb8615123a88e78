/*
 * Checks that the walk over a JPEG's marker segments gets past whatever stands before the Exif
 * block, and gives nothing when it ends first. Both tests split a fixture after its two-byte start
 * marker, so that segments can be put in between, and read each result back by path.
 */
#include "plimber/media/jpeg_exif.h"

#include <gtest/gtest.h>

#include "plimber/media/image_metadata_date.h"
#include "plimber/media/media_test_support.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using media_test::media_fixtures;

// A marker segment: FF, the marker, the big-endian length (itself included), the data.
std::string segment(unsigned char marker, const std::string& data) {
  // The length counts its own two bytes and must fit 16 bits, so data may hold at most 65533
  // bytes; one more would be written as 0.
  const size_t length = data.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         data;
}

TEST(JpegExif, FindsTheExifBlockWhereverTheSegmentsBeforeItEnd) {
  const std::string jpeg = media_test::read_text(media_fixtures() / "jpeg-datetime-original.jpg");
  const std::string soi = jpeg.substr(0, 2), rest = jpeg.substr(2);
  const std::string icc(65533, 'i');  // the largest segment, twice: the block lies past the first read
  // The NUL is added as a std::string because a plain literal would end there.
  const std::string xmp = "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + "<x:xmpmeta/>";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Two full segments take 2 * 65537 bytes, so the rest starts at 131076 and the reader's 64 KiB
  // buffer must grow twice. In the last case the walk steps over two fill bytes from 2 to 4, then
  // over FF D0 to 6.
  const Case cases[] = {
      {"as exiftool wrote it", jpeg},
      {"after two large APP2 segments", soi + segment(0xE2, icc) + segment(0xE2, icc) + rest},
      {"after an XMP APP1 segment", soi + segment(0xE1, xmp) + rest},
      {"after fill bytes and a standalone marker", soi + "\xFF\xFF\xFF\xD0" + rest},
  };
  nolika_test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = media_test::write_text(folder.path() / "IMG_0001.JPG", c.bytes);
    const auto block = jpeg_exif_block(file);
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(block->starts_with("II*") || block->starts_with("MM\0*")) << block->substr(0, 4);
    EXPECT_EQ(image_metadata_date(file), (CaptureDate{{2021, 7, 14, 9, 30, 5}, "exif_datetime_original"}));
  }
}

TEST(JpegExif, NoBlockInWhatIsNoJpegOrIsCutOrEndsFirst) {
  const std::string jpeg = media_test::read_text(media_fixtures() / "jpeg-datetime-original.jpg");
  const std::string soi = jpeg.substr(0, 2), rest = jpeg.substr(2);
  // In the last case the walk jumps by the claimed length, from 2 to 2 + 2 + 65535 = 65539, where
  // the file has no bytes left.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a PNG under a JPEG name", media_test::read_text(media_fixtures() / "png-exif.png")},
      {"no EXIF before the picture data", media_test::read_text(media_fixtures() / "jpeg-no-date.jpg")},
      {"cut inside the Exif segment", jpeg.substr(0, 40)},
      {"a segment length below two", soi + "\xFF\xE2\x00\x01" + rest},
      {"the picture data first", soi + "\xFF\xDA\x00\x02" + rest},
      {"a segment running past the end", soi + "\xFF\xE2\xFF\xFF" + "short"},
  };
  nolika_test::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(jpeg_exif_block(media_test::write_text(folder.path() / "IMG_0001.JPG", c.bytes)), std::nullopt);
  }
  EXPECT_EQ(jpeg_exif_block(folder.path() / "missing.jpg"), std::nullopt);
}

}  // namespace
}  // namespace plimber
