// bin/PlimberQuickLook on the formats beyond JPEG, HEIC and QuickTime: camera raw files through
// their embedded preview, the video containers through libav, AVIF, GIF and BMP through libvips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vips/vips8>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(NOLIKA_TOOLS_DIR) / "PlimberQuickLook";
const fs::path kFormats = fs::path(NOLIKA_FIXTURES_DIR) / "media" / "formats";

struct Rendered {
  int width = 0, height = 0;
  double red = 0, green = 0, blue = 0;  // averages over the picture
};

class QuickLookFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("quicklook_formats_test"), 0); }

  // The fixture under `name`, rendered with the longer side 64.
  std::optional<Rendered> render(const std::string& fixture, const std::string& name) {
    const fs::path file = folder_ / name;
    fs::copy_file(kFormats / fixture, file, fs::copy_options::overwrite_existing);
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    const auto run =
        nolika_test::run_program({kTool.string(), "-t", "-s", "64", "-o", out.string(), file.string()});
    const fs::path png = out / (name + ".png");
    if (run.exit_code != 0 || !fs::exists(png)) {
      ADD_FAILURE() << name << ": " << run.err;
      return std::nullopt;
    }
    vips::VImage image = vips::VImage::new_from_file(png.c_str());
    Rendered r{image.width(), image.height()};
    r.red = image.extract_band(0).avg();
    r.green = image.extract_band(1).avg();
    r.blue = image.extract_band(2).avg();
    return r;
  }

  nolika_test::TempFolder folder_;
};

TEST_F(QuickLookFormats, RawFilesShowTheCamerasEmbeddedPreview) {
  // The raw picture is even grey; its preview is red and 96x64.
  for (const char* name : {"preview.dng", "preview.NEF", "preview.cr2", "preview.arw", "preview.orf"}) {
    SCOPED_TRACE(name);
    const auto r = render("preview.dng", name);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->width, 64);
    EXPECT_EQ(r->height, 43);
    EXPECT_GT(r->red, 180);
    EXPECT_LT(r->green, 80);
  }
}

TEST_F(QuickLookFormats, ARawNamedTiffWithoutAPreviewIsDrawnFromItsPicture) {
  const auto r = render("camera.nef", "camera.nef");  // #3366cc
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->width, 64);
  EXPECT_NEAR(r->blue, 0xcc, 12);
  EXPECT_NEAR(r->red, 0x33, 12);
}

TEST_F(QuickLookFormats, EveryVideoContainerGivesItsFirstFrame) {
  // Blue frames, 32x32 (the 3GP 128x96).
  for (const char* fixture : {"idit.avi", "date-utc.mkv", "date-utc.webm", "creation-date.wmv",
                              "creation-time.3gp", "no-date.mts", "no-date.mpg"}) {
    SCOPED_TRACE(fixture);
    const auto r = render(fixture, fixture);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::max(r->width, r->height), 64);
    EXPECT_GT(r->blue, 180);
    EXPECT_LT(r->red, 60);
  }
}

TEST_F(QuickLookFormats, AvifGifAndBmpAreDrawnByLibvips) {
  for (const char* fixture : {"avif-exif.avif", "plain.gif", "plain.bmp"}) {
    SCOPED_TRACE(fixture);
    const auto r = render(fixture, fixture);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->width, 64);
    EXPECT_NEAR(r->blue, 0xcc, 16);
  }
}

}  // namespace
