/*
 * Converts a real rotated HEIC and judges the result by the returned path, the full listing of the
 * folder, the decoded pixels and the metadata. The base fixture supplies a Linux host and a dated
 * folder; the derived one switches a copy of that host to macOS and steers a shell script through
 * environment variables. A successful conversion deletes its source, so the tests work on fresh
 * copies of the stored picture.
 */
#include "plimber/engine/heic_to_jpeg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vips/vips8>

#include "plimber/engine/engine_test_util.h"
#include "plimber/media/capture_date.h"

namespace plimber {
namespace {

using namespace engine_test;

// Bands are red, green, blue. The limits are loose because JPEG is lossy and shifts pure colours a
// little.
bool is_blue(const std::vector<double>& pixel) { return pixel[2] > 200 && pixel[0] < 60; }
bool is_red(const std::vector<double>& pixel) { return pixel[0] > 200 && pixel[2] < 60; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first luminance quantiser of a baseline JPEG: libjpeg scales the standard table's 16 by
// quality, so 90 gives 3 and its default of 75 gives 8. Returns -1 without a table.
int luminance_dc_quantiser(const std::string& jpeg) {
  // Starts after the two-byte start-of-image marker, which has no length field, and then steps
  // from segment to segment.
  for (size_t i = 2; i + 4 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return -1;
    const unsigned marker = static_cast<unsigned char>(jpeg[i + 1]);
    // The length is big-endian and counts its own two bytes but not the marker, hence the step of
    // 2 + length below. Bytes 0x00 0x43 give 67, so the next segment starts 69 bytes on.
    const size_t length =
        static_cast<unsigned char>(jpeg[i + 2]) * 256u + static_cast<unsigned char>(jpeg[i + 3]);
    // The low four bits of the byte after the length are the table number, and 0 is the one
    // libjpeg uses for luminance. Its first entry follows directly.
    if (marker == 0xDB && i + 5 < jpeg.size() && (jpeg[i + 4] & 0x0F) == 0)
      return static_cast<unsigned char>(jpeg[i + 5]);
    // Compressed data follows the start of scan, so there are no more segments to step through.
    if (marker == 0xDA) return -1;
    i += 2 + length;
  }
  return -1;
}

class HeicToJpeg : public testing::Test {
 protected:
  // Must stay the first member: host_ and day_ are initialised from it, in order of declaration.
  TempDir temp_;
  Host host_ = linux_host(temp_.path());
  fs::path day_ = temp_ / "2024" / "Май" / "2024-05-02";
};

// The fixture is stored sideways with an irot box and an EXIF Orientation of 6: the JPEG must be
// upright once, carry Orientation 1 (or none), and keep the EXIF date and the colour profile.
TEST_F(HeicToJpeg, LinuxTurnsThePictureOnceAndKeepsMetadata) {
  // 0604 is not a mode a usual umask would leave, so finding it on the JPEG shows that it was
  // copied from the HEIC.
  const fs::path heic = copy_fixture("engine/rotated.heic", day_ / "IMG_0002.HEIC");
  ::chmod(heic.c_str(), 0604);
  set_mtime(heic, 1500000000);

  const auto jpeg = convert_heic_to_jpeg(host_, heic);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(*jpeg, day_ / "IMG_0002.jpg");
  EXPECT_THAT(names_in(day_), testing::ElementsAre("IMG_0002.jpg"));

  vips::VImage image = vips::VImage::new_from_file(jpeg->c_str());
  // A missing or a second quarter turn would give 64 x 32. The two points below, near the top and
  // the bottom edge, also catch a picture standing on its head.
  EXPECT_EQ(image.width(), 32);
  EXPECT_EQ(image.height(), 64);
  EXPECT_TRUE(is_blue(image.getpoint(16, 4)));
  EXPECT_TRUE(is_red(image.getpoint(16, 60)));
  // A type of 0 means the tag is absent, and get_int would throw then.
  if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
    EXPECT_EQ(image.get_int(VIPS_META_ORIENTATION), 1);
  }
  EXPECT_NE(image.get_typeof(VIPS_META_ICC_NAME), 0u);
  // libjpeg scales by 20 percent at quality 90: (16 * 20 + 50) / 100 is 3 in whole numbers.
  EXPECT_EQ(luminance_dc_quantiser(read_file(*jpeg)), 3);  // quality 90
  const auto date = embedded_capture_date(*jpeg);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->time.text(), "2024-05-02 08:30:00");

  struct stat st {};
  ::stat(jpeg->c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
}

TEST_F(HeicToJpeg, TakenJpegNamesAreSkippedWhateverTheirContent) {
  const fs::path heic = copy_fixture("engine/rotated.heic", day_ / "IMG_0002.heif");
  // Neither file holds the bytes of this conversion, which would get it reused as the result, so
  // the numbering moves on to _2.
  write_file(day_ / "IMG_0002.jpg", "other");
  write_file(day_ / "IMG_0002_1.jpg", "another");
  const auto jpeg = convert_heic_to_jpeg(host_, heic);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->filename(), "IMG_0002_2.jpg");
  EXPECT_EQ(read_file(day_ / "IMG_0002.jpg"), "other");
}

TEST_F(HeicToJpeg, OtherFilesAreReturnedUnchanged) {
  const fs::path photo = copy_fixture("engine/day-red.jpg", day_ / "IMG_0001.JPG");
  EXPECT_EQ(convert_heic_to_jpeg(host_, photo), photo);
}

TEST_F(HeicToJpeg, AFailureLeavesTheHeicAndNothingElse) {
  // The extension passes, so the failure comes from decoding.
  const fs::path damaged = write_file(day_ / "IMG_0003.HEIC", "not a heif file");
  EXPECT_FALSE(convert_heic_to_jpeg(host_, damaged).has_value());
  EXPECT_THAT(names_in(day_), testing::ElementsAre("IMG_0003.HEIC"));

  // Windows has no converter, so even a sound HEIC is refused and must stay.
  Host windows = host_;
  windows.os = Os::windows;
  const fs::path heic = copy_fixture("engine/rotated.heic", day_ / "IMG_0004.HEIC");
  EXPECT_FALSE(convert_heic_to_jpeg(windows, heic).has_value());
  EXPECT_TRUE(fs::exists(heic));
}

// macOS runs sips; a stand-in first on PATH plays it: it records its arguments and writes the
// file named after --out, or fails when asked to.
class SipsStandIn : public HeicToJpeg {
 protected:
  void SetUp() override {
    const fs::path bin = temp_ / "bin";
    // The arguments are saved one per line. SIPS_FAIL ends with status 13 and SIPS_SILENT with
    // status 0, both before the loop that writes the output.
    write_file(
        bin / "sips",
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"$SIPS_ARGS\"\n"
        "[ -n \"$SIPS_FAIL\" ] && { echo 'Error: cannot convert' ; exit 13; }\n"
        "[ -n \"$SIPS_SILENT\" ] && { echo 'Error: cannot render' ; exit 0; }\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = --out ] && printf 'jpeg from sips' > \"$2\"; shift; done\n");
    fs::permissions(bin / "sips", fs::perms::owner_all);
    // getenv returns null for an unset variable, which a std::string must not be built from.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    ::setenv("SIPS_ARGS", (temp_ / "sips-args").c_str(), 1);
    mac_ = host_;
    mac_.os = Os::macos;
  }
  // Runs after a failed assertion too, so a switch set inside a test does not leak into the next
  // one.
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("SIPS_ARGS");
    ::unsetenv("SIPS_FAIL");
    ::unsetenv("SIPS_SILENT");
  }
  std::string old_path_;
  Host mac_;
};

TEST_F(SipsStandIn, ConvertsThroughSipsIntoAHiddenNameFirst) {
  const fs::path heic = copy_fixture("engine/rotated.heic", day_ / "IMG_0002.HEIC");
  ::chmod(heic.c_str(), 0600);
  set_mtime(heic, 1400000000);
  const auto jpeg = convert_heic_to_jpeg(mac_, heic);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(*jpeg, day_ / "IMG_0002.jpg");
  EXPECT_EQ(read_file(*jpeg), "jpeg from sips");
  EXPECT_THAT(names_in(day_), testing::ElementsAre("IMG_0002.jpg"));
  struct stat st {};
  ::stat(jpeg->c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);

  std::vector<std::string> args;
  std::istringstream lines(read_file(temp_ / "sips-args"));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // Stops here on a wrong count, because the checks below index up to args[5].
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
            (std::vector<std::string>{"-s", "format", "jpeg", heic.string(), "--out"}));
  // The output name is random, so only its folder and prefix can be checked. The same folder keeps
  // the final rename on one volume.
  EXPECT_EQ(fs::path(args[5]).parent_path(), day_);
  EXPECT_THAT(fs::path(args[5]).filename().string(), testing::StartsWith(".nolika-partial-"));
}

// Failing with an error status, or "succeeding" without writing anything: the HEIC stays as it was.
TEST_F(SipsStandIn, AFailingSipsKeepsTheHeic) {
  // In the silent case the status is 0 but the temporary file stays empty, and that emptiness is
  // what marks the failure.
  for (const char* how : {"SIPS_FAIL", "SIPS_SILENT"}) {
    SCOPED_TRACE(how);
    ::setenv(how, "1", 1);
    // Each round starts with an empty folder, so the listing shows only what this round left.
    fs::remove_all(day_);
    const fs::path heic = copy_fixture("engine/rotated.heic", day_ / "IMG_0002.HEIC");
    EXPECT_FALSE(convert_heic_to_jpeg(mac_, heic).has_value());
    EXPECT_THAT(names_in(day_), testing::ElementsAre("IMG_0002.HEIC"));
    EXPECT_EQ(read_file(heic), read_file(fixture("engine/rotated.heic")));
    ::unsetenv(how);
  }
}

}  // namespace
}  // namespace plimber
