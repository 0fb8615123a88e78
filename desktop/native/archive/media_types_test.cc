/*
 * Checks the extension tables against the import's own classifier and against a written-out list
 * of expected routes. The first test walks kImported in both letter cases, so a format that has no
 * thumbnail route, or two, fails there. The second pins which names get a preview and which are
 * turned away. Only names are passed, so no media files are needed.
 */
#include "native/archive/media_types.h"

#include <gtest/gtest.h>

#include <string>

#include "plimber/media/media_file.h"

namespace sorvena {
namespace {

// Every format the import brings into the archive, in either case.
const char* const kImported[] = {"jpg",  "jpeg", "png", "heic", "heif", "tif",  "tiff", "dng",  "webp", "gif",
                                 "avif", "bmp",  "jxl", "cr2",  "cr3",  "crw",  "nef",  "nrw",  "arw",  "srf",
                                 "sr2",  "srw",  "orf", "rw2",  "raf",  "pef",  "x3f",  "rwl",  "3fr",  "iiq",
                                 "erf",  "mrw",  "dcr", "kdc",  "mef",  "mos",  "mov",  "mp4",  "m4v",  "avi",
                                 "3gp",  "3g2",  "mts", "m2ts", "mpg",  "mpeg", "mkv",  "webm", "wmv"};

TEST(MediaTypes, EveryImportedFileIsShownAsTheImportClassedItAndGetsAPicture) {
  for (const char* extension : kImported) {
    std::string upper = extension;
    // Changes ASCII letters only and leaves digits alone: "3fr" becomes "3FR".
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (const std::string& name : {std::string("a.") + extension, "A." + upper}) {
      SCOPED_TRACE(name);
      const auto imported = plimber::classify_file(name);
      // Must stop the test here: if both classifiers returned nothing, the comparison below would
      // hold and hide the gap.
      ASSERT_TRUE(imported.has_value());
      EXPECT_EQ(archive_media_kind(name), imported);
      EXPECT_TRUE(can_generate_thumbnail(name));
      // One route each: decoded in the shell, or drawn by the QuickLook tool.
      EXPECT_NE(is_decoder_thumbnail_supported(name), is_quicklook_thumbnail_supported(name));
    }
  }
}

// The two flags vary independently: raw files have both, avif only the preview, MTS only the
// QuickLook thumbnail, and jpg neither.
TEST(MediaTypes, RawAndFormatsTheWebViewCannotShowGetAViewerPreview) {
  const struct {
    const char* name;
    bool quicklook;
    bool preview;
  } cases[] = {
      {"IMG_1.CR2", true, true},   {"IMG_1.nef", true, true},   {"IMG_1.ARW", true, true},
      {"IMG_1.dng", true, true},   {"IMG_1.heic", true, true},  {"IMG_1.avif", false, true},
      {"IMG_1.jxl", false, true},  {"IMG_1.gif", false, false}, {"IMG_1.bmp", false, false},
      {"IMG_1.jpg", false, false}, {"clip.MTS", true, false},   {"clip.wmv", true, false},
      {"clip.3gp", true, false},   {"clip.mkv", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_quicklook_thumbnail_supported(c.name), c.quicklook);
    EXPECT_EQ(needs_viewer_preview(c.name), c.preview);
  }
  // "IMG_1.JPG.json" ends in json and ".jpg" has no extension at all, so neither may pass for a
  // JPEG.
  for (const char* name : {"IMG_1.xmp", "IMG_1.JPG.json", "IMG_1.aae", "clip.flv", ".jpg"}) {
    EXPECT_EQ(archive_media_kind(name), std::nullopt) << name;
    EXPECT_FALSE(can_generate_thumbnail(name)) << name;
  }
}

}  // namespace
}  // namespace sorvena
