/*
 * Feeds file names to the pattern table and compares the dates, with one group of cases for each
 * source of names, then a list of names that must give nothing. These cases pass a fixed latest
 * moment, so they do not depend on the day they run. The last test uses the overload that reads
 * the clock. The zone is set where it matters: for names in UTC, for showing that local names do
 * not move, and for the limit of tomorrow.
 */
#include "plimber/media/file_name_date.h"

#include <gtest/gtest.h>

#include <ctime>

#include "fmt/format.h"
#include "plimber/media/media_test_support.h"

namespace plimber {
namespace {

using media_test::ScopedTimeZone;

const LocalTime kLatest{2026, 12, 20, 23, 59, 59};

struct NameCase {
  const char* name;
  LocalTime expected;
};

void expect_dates(const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto date = file_name_date(c.name, kLatest);
    // Stops this list at the first name without a date, since the lines below read through the
    // optional; the SCOPED_TRACE above tells which name it was.
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->label, "file_name");
    EXPECT_EQ(date->time, c.expected);
  }
}

TEST(FileNameDate, AndroidCamerasAndPhoneVendors) {
  ScopedTimeZone zone("JST-9");  // written in local time: no zone moves them
  // The cases also cover lower-case prefixes, milliseconds run on to the seconds, and suffixes
  // such as "(0)", all taken up by the pattern's open end.
  expect_dates({
      {"IMG_20190512_101112.jpg", {2019, 5, 12, 10, 11, 12}},
      {"VID_20200607_080910.mp4", {2020, 6, 7, 8, 9, 10}},
      {"IMG_20190512_101112_HDR.jpg", {2019, 5, 12, 10, 11, 12}},
      {"img_20190512_101112123.JPG", {2019, 5, 12, 10, 11, 12}},
      {"MVIMG_20181231_235959.jpg", {2018, 12, 31, 23, 59, 59}},
      {"PANO_20170102_030405.jpg", {2017, 1, 2, 3, 4, 5}},
      {"IMG20210304101112.jpg", {2021, 3, 4, 10, 11, 12}},
      {"VID20210304101112.mp4", {2021, 3, 4, 10, 11, 12}},
      {"20190512_101112.jpg", {2019, 5, 12, 10, 11, 12}},
      {"20190512_101112(0).jpg", {2019, 5, 12, 10, 11, 12}},
      {"20190512_101112_001.mp4", {2019, 5, 12, 10, 11, 12}},
  });
}

TEST(FileNameDate, PixelNamesAreUtcAndTurnedIntoLocalTime) {
  {
    ScopedTimeZone zone("UTC0");
    // With a zero offset the time comes out as written, which separates reading the name from
    // converting it.
    expect_dates({{"PXL_20220101_120000123.jpg", {2022, 1, 1, 12, 0, 0}}});
  }
  {
    ScopedTimeZone zone("JST-9");
    // Nine hours ahead, 12:00 becomes 21:00 the same day, while 20:00 on 31 December becomes 05:00
    // on 1 January 2023.
    expect_dates({{"PXL_20220101_120000123.jpg", {2022, 1, 1, 21, 0, 0}},
                  {"PXL_20221231_200000000.MP.jpg", {2023, 1, 1, 5, 0, 0}}});
  }
  {
    // Back across the new year: the photo belongs to 2021 / Декабрь / 2021-12-31.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // Five hours behind in winter, 02:00 on 1 January becomes 21:00 the day before.
    expect_dates({{"PXL_20220101_020000000.mp4", {2021, 12, 31, 21, 0, 0}}});
  }
}

TEST(FileNameDate, CameraUploads) {
  // The "-1" of a second copy falls to the open end and leaves the time alone.
  expect_dates({
      {"2019-05-12 10.11.12.jpg", {2019, 5, 12, 10, 11, 12}},
      {"2019-05-12 10.11.12-1.jpg", {2019, 5, 12, 10, 11, 12}},
  });
}

TEST(FileNameDate, Messengers) {
  // The 12-hour cases include both ends: 1 PM is 13 and 12 AM is 0. "15_02_03" has underscores
  // where the timed rows want dots, so only the day-only row fits and the time is midnight.
  // "04-03-2021" after the "@" is 4 March, not 3 April.
  expect_dates({
      // WhatsApp: the day alone in the phone's names, the time too in exported ones.
      {"IMG-20190512-WA0003.jpg", {2019, 5, 12, 0, 0, 0}},
      {"VID-20190512-WA0012.mp4", {2019, 5, 12, 0, 0, 0}},
      {"WhatsApp Image 2021-03-04 at 10.11.12.jpeg", {2021, 3, 4, 10, 11, 12}},
      {"WhatsApp Image 2021-03-04 at 10.11.12 (1).jpeg", {2021, 3, 4, 10, 11, 12}},
      {"WhatsApp Video 2021-03-04 at 22.11.12.mp4", {2021, 3, 4, 22, 11, 12}},
      {"WhatsApp Image 2023-05-12 at 1.02.03 PM.jpeg", {2023, 5, 12, 13, 2, 3}},
      {"WhatsApp Image 2023-05-12 at 12.02.03 AM.jpeg", {2023, 5, 12, 0, 2, 3}},
      {"WhatsApp Image 2023-05-12 at 15_02_03.jpeg", {2023, 5, 12, 0, 0, 0}},
      // Telegram: Desktop's two export forms (the newer one day first).
      {"photo_2021-03-04_10-11-12.jpg", {2021, 3, 4, 10, 11, 12}},
      {"video_2021-03-04_10-11-12.mp4", {2021, 3, 4, 10, 11, 12}},
      {"photo_12@04-03-2021_10-11-12.jpg", {2021, 3, 4, 10, 11, 12}},
      {"video_3@04-03-2021_10-11-12.mp4", {2021, 3, 4, 10, 11, 12}},
      // Viber and Signal.
      {"viber_image_2019-05-12_10-11-12.jpg", {2019, 5, 12, 10, 11, 12}},
      {"viber_video_2019-05-12_10-11-12.mp4", {2019, 5, 12, 10, 11, 12}},
      {"signal-2020-01-31-101112.jpg", {2020, 1, 31, 10, 11, 12}},
      {"signal-2021-03-04-10-11-12-123.jpg", {2021, 3, 4, 10, 11, 12}},
  });
}

TEST(FileNameDate, ScreenshotsOfEverySystemInEnglishAndRussian) {
  // The narrow no-break space is three bytes in UTF-8 and must count as one space before "PM". The
  // Windows names differ from the macOS ones only after the day, where a space and six digits
  // replace " at " or " в ".
  expect_dates({
      // Android.
      {"Screenshot_20210304-101112.png", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot_20210304-101112_Chrome.jpg", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot_20210304_101112.png", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot_2016-05-12-10-11-12.png", {2016, 5, 12, 10, 11, 12}},
      // macOS and iOS: 24-hour, 12-hour with a narrow no-break space, older "Screen Shot".
      {"Screenshot 2021-03-04 at 10.11.12.png", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot 2023-01-05 at 1.02.03\xE2\x80\xAFPM.png", {2023, 1, 5, 13, 2, 3}},
      {"Screenshot 2023-01-05 at 11.02.03 AM.png", {2023, 1, 5, 11, 2, 3}},
      {"Screen Shot 2018-07-08 at 9.10.11 PM.png", {2018, 7, 8, 21, 10, 11}},
      {"Снимок экрана 2021-03-04 в 10.11.12.png", {2021, 3, 4, 10, 11, 12}},
      {"Снимок экрана 2021-03-04 в 10.11.12 (2).png", {2021, 3, 4, 10, 11, 12}},
      // GNOME.
      {"Screenshot from 2021-03-04 10-11-12.png", {2021, 3, 4, 10, 11, 12}},
      {"Снимок экрана от 2021-03-04 10-11-12.png", {2021, 3, 4, 10, 11, 12}},
      // Windows.
      {"Screenshot 2023-05-12 101112.png", {2023, 5, 12, 10, 11, 12}},
      {"Снимок экрана 2023-05-12 101112.png", {2023, 5, 12, 10, 11, 12}},
  });
}

TEST(FileNameDate, NamesWithoutARealDateGiveNothing) {
  // Some names fit a pattern but hold no real date, others fit no pattern.
  // "IMG_2019051_101112.jpg" leaves one digit for a two-digit day, and "IMG_20261221_000000.jpg"
  // lies one second after kLatest.
  const char* names[] = {
      "IMG_1234.JPG",
      "DSC_0001.NEF",
      "photo.jpg",
      "",
      "IMG_20191312_101112.jpg",  // month 13
      "IMG_20190230_101112.jpg",  // 30 February
      "IMG_20190229_101112.jpg",  // not a leap year
      "IMG_20190512_241112.jpg",  // hour 24
      "IMG_20190512_106012.jpg",  // minute 60
      "IMG_19891231_235959.jpg",  // before 1990
      "IMG_20261221_000000.jpg",  // after the latest day
      "IMG_2019051_101112.jpg",   // seven digits
      "IMG-2019051-WA0001.jpg",
      "IMG-20190512-WA.jpg",  // no number after WA
      "20190512.jpg",         // a day without the camera's time
      "holiday 2019-05-12.jpg",
      "Screenshot.png",
      "Screenshot (12).png",
      "WhatsApp Image.jpeg",
      "photo_12@31-02-2021_10-11-12.jpg",
      "XIMG_20190512_101112.jpg",  // patterns start at the name's start
  };
  for (const char* name : names) {
    EXPECT_EQ(file_name_date(name, kLatest), std::nullopt) << name;
  }
}

TEST(FileNameDate, TheLatestDayIsTomorrow) {
  // This zone has no daylight saving time, so adding 86400 seconds moves the name by exactly one
  // calendar day.
  ScopedTimeZone zone("JST-9");
  const std::time_t now = std::time(nullptr);
  // Names carry the last second of their day, so accepting tomorrow's shows that the limit covers
  // the whole day and not just the next 24 hours.
  auto name_for = [](std::time_t moment) {
    const LocalTime t = local_time_from_epoch(moment);
    return fmt::format("IMG_{:04d}{:02d}{:02d}_235959.jpg", t.year, t.month, t.day);
  };
  EXPECT_TRUE(file_name_date(name_for(now)).has_value());
  EXPECT_TRUE(file_name_date(name_for(now + 86400)).has_value());
  EXPECT_EQ(file_name_date(name_for(now + 2 * 86400)), std::nullopt);
  // The first second of 1990 is the earliest moment accepted; the list above refuses the second
  // before it.
  EXPECT_EQ(file_name_date("IMG_19900101_000000.jpg")->time, (LocalTime{1990, 1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace plimber
