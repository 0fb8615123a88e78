#include "plimber/engine/collision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plimber/common/text.h"
#include "plimber/engine/engine_test_util.h"
#include "plimber/engine/import_files.h"

namespace plimber {
namespace {

using namespace engine_test;

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NumberedName, ShortensTheStemAtACharacterBoundaryToFitTheLimit) {
  const struct {
    std::string name;
    int n;
    size_t name_max;
    std::string expected;
  } cases[] = {
      {"IMG_0001.JPG", 3, 255, "IMG_0001_3.JPG"},
      {repeat("a", 251) + ".JPG", 1, 255, repeat("a", 249) + "_1.JPG"},
      // Two-byte letters: 249 bytes would split one, so 248.
      {repeat("ф", 125) + ".jpg", 1, 255, repeat("ф", 124) + "_1.jpg"},
      {repeat("日", 83) + ".heic", 12, 255, repeat("日", 82) + "_12.heic"},
      {repeat("😀", 63) + ".mp4", 7, 255, repeat("😀", 62) + "_7.mp4"},
      {"Семья.jpg", 1, 12, "Сем_1.jpg"},
      {"abcdef.mov", 123, 10, "ab_123.mov"},
  };
  for (const auto& c : cases) {
    const fs::path shown = numbered_name(fs::path("/archive/day") / c.name, c.n, c.name_max);
    EXPECT_EQ(shown, fs::path("/archive/day") / c.expected) << c.name;
    EXPECT_LE(shown.filename().native().size(), c.name_max);
    EXPECT_EQ(sanitize_utf8(shown.filename().native()), shown.filename().native());
  }
}

// A 254-byte Cyrillic name is valid on ext4; a second photo of that name on the same day must
// not end the import with "File name too long".
TEST(CollisionNaming, ALongNameTakesItsNumberWithinTheNameLimit) {
  TempDir temp;
  const Host host = linux_host(temp.path());
  const std::string name = repeat("ф", 125) + ".jpg";
  ASSERT_EQ(name.size(), 254u);
  copy_fixture("engine/day-red.jpg", temp / "src" / "a" / name);
  copy_fixture("engine/day-red.jpg", temp / "src" / "b" / name, "other");
  const ImportResult result = import_files(host, temp / "src", temp / "archive");
  EXPECT_EQ(result.summary.imported, 2);
  EXPECT_THAT(files_under(temp / "archive"),
              testing::UnorderedElementsAre("2024/Май/2024-05-01/" + name,
                                            "2024/Май/2024-05-01/" + repeat("ф", 124) + "_1.jpg"));
}

}  // namespace
}  // namespace plimber

namespace plimber {
namespace {

// Names from a phone or a folder as the archive writes them: no control character survives to
// break a listing line, and no bidirectional override turns "gpj.exe" into "exe.jpg" on screen.
TEST(ArchiveFileName, ReplacesControlCharactersAndDropsBidiOverrides) {
  const struct {
    const char* what;
    std::string source;
    std::string archive;
  } cases[] = {
      {"plain", "IMG_0001.HEIC", "IMG_0001.HEIC"},
      {"Cyrillic and emoji kept", "Семья 😀.jpg", "Семья 😀.jpg"},
      {"line end", "IMG\n0005.JPG", "IMG_0005.JPG"},
      {"carriage return and tab", "a\rb\tc.jpg", "a_b_c.jpg"},
      {"escape sequence", "IMG\x1b[31m.jpg", "IMG_[31m.jpg"},
      {"DEL", "x\x7fy.jpg", "x_y.jpg"},
      {"C1 control (U+0085)", "x\xc2\x85y.jpg", "x_y.jpg"},
      {"right-to-left override (U+202E)", "photo\xe2\x80\xaegpj.exe", "photogpj.exe"},
      {"left-to-right embedding (U+202A) and pop (U+202C)", "\xe2\x80\xaa" "a\xe2\x80\xac.jpg", "a.jpg"},
      {"isolates (U+2066, U+2069)", "\xe2\x81\xa6" "b\xe2\x81\xa9.png", "b.png"},
      {"U+00A0 is no control", "a\xc2\xa0" "b.jpg", "a\xc2\xa0" "b.jpg"},
      {"only an override before the dot", "\xe2\x80\xae.jpg", "_.jpg"},
      {"hidden stays hidden", ".hidden.jpg", ".hidden.jpg"},
      {"nothing left", "\xe2\x80\xae", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_file_name(c.source), c.archive) << c.what;
}

}  // namespace
}  // namespace plimber
