/*
 * Pins the exact text of the summary block and of progress lines, including the replacement of
 * bytes that are not UTF-8.
 */
#include "plimber/cli/printers.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

TEST(SummaryBlock, HasTheHeaderAndAllSixCountersInOrder) {
  EXPECT_EQ(summary_block({}),
            "Сорвена summary\n  total_seen: 0\n  media_found: 0\n  ignored: 0\n  new_files: 0\n"
            "  duplicates: 0\n  imported: 0\n");
  // Six different positions are filled in declaration order, so swapped counters would show up;
  // the undated line is absent in both cases.
  EXPECT_EQ(summary_block({12, 10, 2, 7, 3, 7}),
            "Сорвена summary\n  total_seen: 12\n  media_found: 10\n  ignored: 2\n  new_files: 7\n"
            "  duplicates: 3\n  imported: 7\n");
}

TEST(PrintProgress, WritesOneUtf8LinePerMessage) {
  testing::internal::CaptureStdout();
  print_progress("Копирую: IMG_0001.JPG");
  print_progress(std::string("Копирую: bad\xff\xfename.jpg"));  // a file name that is not UTF-8
  // An empty message still prints its line end.
  print_progress("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Копирую: IMG_0001.JPG\nКопирую: bad\xEF\xBF\xBD\xEF\xBF\xBDname.jpg\n\n");
}

}  // namespace
}  // namespace plimber
