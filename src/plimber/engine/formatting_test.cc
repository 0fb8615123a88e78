/*
 * Compares the progress texts with exact strings, using values at the unit boundaries and time
 * points built by hand, so no result depends on the real clock.
 */
#include "plimber/engine/formatting.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(FormatSize, UnitsAndRounding) {
  // 104858 bytes are just over a tenth of a megabyte (104857.6), which makes the 5.1 case.
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Б"},
      {1023, "1023 Б"},
      {1024, "1.0 КБ"},
      {1536, "1.5 КБ"},
      {1048575, "1024.0 КБ"},  // rounds up but stays in its unit
      {1048576, "1.0 МБ"},
      {5 * 1048576 + 104858, "5.1 МБ"},
      {1073741824, "1.0 ГБ"},
      {int64_t{3} * 1073741824 + 536870912, "3.5 ГБ"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(FormatDuration, HoursMinutesSeconds) {
  // Hours do not roll over into days: 90061 s is 25 h, 1 min and 1 s, and the last second is
  // dropped.
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {-5, "меньше минуты"}, {0, "меньше минуты"}, {59, "59 сек"},      {60, "1 мин 0 сек"},
      {125, "2 мин 5 сек"},  {3600, "1 ч 0 мин"},  {3661, "1 ч 1 мин"}, {90061, "25 ч 1 мин"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

TEST(ProgressPercent, OneDecimalCappedAtHundred) {
  // Without a usable total the text has no decimal, unlike the "0.0%" of a real total with nothing
  // done.
  EXPECT_EQ(progress_percent(5, 0), "0%");
  EXPECT_EQ(progress_percent(5, -1), "0%");
  EXPECT_EQ(progress_percent(0, 10), "0.0%");
  EXPECT_EQ(progress_percent(425, 1000), "42.5%");
  EXPECT_EQ(progress_percent(1, 3), "33.3%");
  EXPECT_EQ(progress_percent(20, 10), "100.0%");
}

TEST(Speed, BytesOverElapsedWithAMillisecondFloor) {
  // The clock's epoch serves as the start, since only the difference between the two points
  // counts.
  const SteadyTime start{};
  EXPECT_EQ(speed_bytes_per_second(1000, start, start + seconds(2)), 500);
  EXPECT_EQ(speed_bytes_per_second(999, start, start + seconds(2)), 499);  // cut, not rounded
  EXPECT_EQ(speed_bytes_per_second(5, start, start), 5000);                // at least 0.001 s
}

TEST(FormatEta, RemainingBytesOverAverageSpeed) {
  const SteadyTime start{};
  EXPECT_EQ(format_eta(10, 0, start, start + seconds(1)), "неизвестно");
  EXPECT_EQ(format_eta(0, 100, start, start + seconds(1)), "считаю...");
  // 1 byte in 10 s is a speed that cuts down to 0.
  EXPECT_EQ(format_eta(1, 100, start, start + seconds(10)), "считаю...");
  EXPECT_EQ(format_eta(100, 100, start, start + seconds(1)), "меньше минуты");
  EXPECT_EQ(format_eta(150, 100, start, start + seconds(1)), "меньше минуты");  // never negative
  // 1000 B/s with 125000 B left.
  EXPECT_EQ(format_eta(1000, 126000, start, start + seconds(1)), "2 мин 5 сек");
  // 500 B left at 1000 B/s is half a second, which is cut to 0 and so reads as less than a minute.
  EXPECT_EQ(format_eta(1000, 1500, start, start + milliseconds(1000)), "меньше минуты");
}

}  // namespace
}  // namespace plimber
