/*
 * Pins the text of items_list, without printing anything. One test compares two complete rows byte
 * for byte; the other walks the lines of the result and counts them for different limits. Both
 * draw their plans from the items helper, so its values and the expected strings must change
 * together.
 */
#include "plimber/cli/engine_commands.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

// Item 0 is a duplicate and the rest are new; even indexes are photos and odd ones videos. Two
// items therefore cover both statuses and both kinds.
std::vector<ImportPlanItem> items(int count) {
  std::vector<ImportPlanItem> out;
  for (int i = 0; i < count; ++i) {
    ImportPlanItem item;
    item.media.path = "/src/DCIM/IMG_" + std::to_string(1000 + i) + ".JPG";
    item.media.kind = i % 2 ? "video" : "photo";
    item.media.created_at = LocalTime{2024, 5, 1, 3, 4, 5};
    item.media.date_source = "exif_datetime_original";
    item.destination = "/Архив/2024/Май/2024-05-01/IMG_" + std::to_string(1000 + i) + ".JPG";
    item.status = i == 0 ? "duplicate" : "new";
    out.push_back(item);
  }
  return out;
}

TEST(ItemsList, LineForm) {
  EXPECT_EQ(items_list(items(2), 20),
            "\nFiles\n"
            "  [duplicate] photo 2024-05-01 03:04:05 (exif_datetime_original) IMG_1000.JPG -> "
            "/Архив/2024/Май/2024-05-01/IMG_1000.JPG\n"
            "  [new] video 2024-05-01 03:04:05 (exif_datetime_original) IMG_1001.JPG -> "
            "/Архив/2024/Май/2024-05-01/IMG_1001.JPG\n");
}

TEST(ItemsList, LimitRules) {
  const struct {
    int count;
    int64_t limit;
    size_t lines;           // item lines shown
    const char* last_line;  // "" when every item is shown
  } cases[] = {
      {0, 20, 0, ""},   {25, 20, 20, "  ... 5 more"}, {25, 0, 25, ""},
      {20, 20, 20, ""}, {3, 1, 1, "  ... 2 more"},    {3, -1, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, limit " << c.limit);
    const std::string text = items_list(items(c.count), c.limit);
    if (c.count == 0) {
      EXPECT_EQ(text, "");
      continue;
    }
    ASSERT_EQ(text.rfind("\nFiles\n", 0), 0u);
    size_t item_lines = 0;
    std::string last;
    // Starts at 7, the length of the heading with its two line ends. The step to end + 1 relies on
    // each line being closed by a line end.
    for (size_t start = 7; start < text.size();) {
      const size_t end = text.find('\n', start);
      last = text.substr(start, end - start);
      // The closing line starts with two spaces and dots, so the bracket keeps it out of the
      // count.
      if (last.rfind("  [", 0) == 0) ++item_lines;
      start = end + 1;
    }
    EXPECT_EQ(item_lines, c.lines);
    if (*c.last_line) {
      EXPECT_EQ(last, c.last_line);
    } else {
      // With nothing cut off, the final line must be an item row.
      EXPECT_EQ(last.rfind("  [", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace plimber
