/*
 * Pins down what the import helpers promise about text, paths and cancellation. The text tests
 * compare whole strings, with ProgressLines handing its lines to a lambda that collects them. The
 * path tests run tables of names through the checks used before anything is stored on disk. The
 * last test changes a flag shared by the whole process, so it has to put it back.
 */
#include "progress_lines.h"

#include <gtest/gtest.h>

#include <csignal>

#include "cancellation.h"
#include "media_walk.h"

namespace device_import {
namespace {

TEST(ProgressLines, TextFromThePhoneCannotBreakALine) {
  // Literals are split after \xBD because a hex escape takes in every hex digit that follows:
  // "\xBDb" would be read as one escape.
  const std::pair<std::string, std::string> cases[] = {
      {"IMG_0001.HEIC", "IMG_0001.HEIC"},
      {"Фото лета.jpg", "Фото лета.jpg"},
      {"a\nb", "a\xEF\xBF\xBD" "b"},
      {"a\rb\tc", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
      {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"del\x7F", "del\xEF\xBF\xBD"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [raw, printed] : cases) {
    EXPECT_EQ(printable_text(raw), printed);
  }
  // The path of an ERROR line ends at its first colon, so a colon inside a name is replaced too.
  EXPECT_EQ(printable_error_path("/DCIM/a:b.jpg"), "/DCIM/a\xEF\xBF\xBD" "b.jpg");
}

TEST(ProgressLines, LinesFollowTheDeviceGrammar) {
  std::vector<std::string> lines;
  ProgressLines out([&](const std::string& line) { lines.push_back(line); });
  out.plan(2, 30);
  out.file_progress(10, -1, "/DCIM/x y.jpg");
  out.error("/DCIM/x:y.jpg", "сбой");
  // CR LF counts as one break, so this call gives two lines with no empty one between them.
  out.text("first\r\nsecond");
  EXPECT_EQ(lines, (std::vector<std::string>{"PLAN: media=2 bytes=30", "FILE_PROGRESS: 10 -1 /DCIM/x y.jpg",
                                             "ERROR: /DCIM/x\xEF\xBF\xBDy.jpg: сбой", "first", "second"}));
}

TEST(MediaWalk, OnlyPlainComponentsAreSafeOnDisk) {
  for (const char* name : {"IMG_0001.JPG", "..jpg", "a b"}) EXPECT_TRUE(is_safe_component(name)) << name;
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_safe_component(name));
  }
}

TEST(MediaWalk, DevicePathsSplitIntoFolderAndName) {
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"/DCIM/Camera/IMG_1.jpg", {"/DCIM/Camera", "IMG_1.jpg"}},
      {"/IMG_1.jpg", {"/", "IMG_1.jpg"}},
      {"IMG_1.jpg", {"/", "IMG_1.jpg"}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(split_device_path(path), parts) << path;
}

TEST(Cancellation, SigtermRaisesTheFlag) {
  std::atomic<bool>& flag = termination_flag();
  ASSERT_FALSE(flag.load());
  // raise() returns only after the handler has run, so the flag can be checked at once.
  std::raise(SIGTERM);
  EXPECT_TRUE(flag.load());
  // Left set, the flag would fail the ASSERT_FALSE above when the test is repeated in one process.
  flag.store(false);
}

}  // namespace
}  // namespace device_import
