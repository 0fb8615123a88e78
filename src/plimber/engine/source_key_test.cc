#include "plimber/engine/source_key.h"

#include <gtest/gtest.h>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/engine_test_util.h"

namespace plimber {
namespace {

using namespace engine_test;

// Keys as the journal stores them; each folder is resolved once, so a second file of the same
// folder and a link among plain files must still come out right.
TEST(SourceKeys, KeysFollowLinksAndStayInsideTheirRoot) {
  TempDir temp;
  const fs::path source = resolve_path(temp / "Источник");
  const fs::path outside = resolve_path(temp / "elsewhere");
  write_file(source / "DCIM" / "IMG_0001.JPG", "a");
  write_file(source / "DCIM" / "Img_0002.jpg", "b");
  write_file(outside / "far.jpg", "c");
  fs::create_symlink(outside / "far.jpg", source / "DCIM" / "link.jpg");
  fs::create_symlink(source / "DCIM" / "IMG_0001.JPG", source / "near.jpg");
  const fs::path staging = resolve_path(temp / "staging");
  write_file(staging / "iPhone" / "100APPLE" / "IMG_0003.HEIC", "d");

  const struct {
    const char* what;
    std::string type;
    std::optional<fs::path> staging;
    fs::path file;
    std::string key;
  } cases[] = {
      {"a file in a folder", "folder", std::nullopt, source / "DCIM" / "IMG_0001.JPG",
       "/dcim/img_0001.jpg|5"},
      {"its neighbour", "folder", std::nullopt, source / "DCIM" / "Img_0002.jpg", "/dcim/img_0002.jpg|5"},
      // Keyed by its whole target path, after the slash every key starts with.
      {"a link out of the source", "folder", std::nullopt, source / "DCIM" / "link.jpg",
       "/" + path_text(outside / "far.jpg") + "|5"},
      {"a link inside it", "folder", std::nullopt, source / "near.jpg", "/dcim/img_0001.jpg|5"},
      {"a vanished file", "folder", std::nullopt, source / "DCIM" / "GONE.JPG", "/dcim/gone.jpg|5"},
      {"a phone file under its staging folder", "iphone", staging,
       staging / "iPhone" / "100APPLE" / "IMG_0003.HEIC", "/iphone/100apple/img_0003.heic|5"},
      {"a phone file outside it", "android", staging, source / "DCIM" / "IMG_0001.JPG", "/img_0001.jpg|5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SourceKeys keys(c.type, source, c.staging);
    // Twice: the second answer comes from the folder already resolved.
    EXPECT_EQ(keys.key(c.file, 5), to_lower_unicode(c.key));
    EXPECT_EQ(keys.key(c.file, 5), to_lower_unicode(c.key));
  }
}

}  // namespace
}  // namespace plimber
