/*
 * Checks the time parsers and the epoch conversions against tables of literal readings. Results
 * are compared through LocalTime::text(), with "" standing for a refusal, so one table holds both
 * accepted and rejected input. The epoch test swaps the process's time zone through
 * ScopedTimeZone, each in its own block so that one zone's scope ends before the next begins.
 */
#include "plimber/media/local_time.h"

#include <gtest/gtest.h>

#include "plimber/media/media_test_support.h"
#include "plimber/media/metadata_time.h"

namespace plimber {
namespace {

using media_test::ScopedTimeZone;

struct ParseCase {
  const char* text;
  const char* hyphen;  // parse_hyphen_time's result as text, "" for none
  const char* colon;
};

// Every input goes through both parsers, so a row also proves that the other separator is refused.
// The February rows cover the leap rule: 2000 is divisible by 400 and has a 29th, 1900 is not and
// has none.
TEST(LocalTime, FixedFormsParseExactly) {
  const ParseCase cases[] = {
      {"2024-05-01 13:45:10", "2024-05-01 13:45:10", ""},
      {"2024:05:01 13:45:10", "", "2024-05-01 13:45:10"},
      {"2024-02-29 00:00:00", "2024-02-29 00:00:00", ""},
      {"2023-02-29 00:00:00", "", ""},  // not a leap year
      {"1900-02-29 00:00:00", "", ""},
      {"2000:02:29 23:59:59", "", "2000-02-29 23:59:59"},
      {"2024-04-31 10:00:00", "", ""},
      {"2024-13-01 10:00:00", "", ""},
      {"2024-00-10 10:00:00", "", ""},
      {"0000:00:00 00:00:00", "", ""},
      {"2024-05-01 24:00:00", "", ""},
      {"2024-05-01 23:60:00", "", ""},
      {"2024-05-01 23:59:60", "", ""},
      {"2024-5-1 1:2:3", "", ""},
      {" 2024-05-01 13:45:10", "", ""},
      {"2024-05-01 13:45:10 ", "", ""},
      {"2024-05-01T13:45:10", "", ""},
      {"2024-05-01 13:45:10 +0000", "", ""},
      {"2024-05-01 13:45", "", ""},
      {"+024-05-01 13:45:10", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Names the input in any failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.text);
    auto hyphen = parse_hyphen_time(c.text);
    auto colon = parse_colon_time(c.text);
    EXPECT_EQ(hyphen ? hyphen->text() : "", c.hyphen);
    EXPECT_EQ(colon ? colon->text() : "", c.colon);
  }
}

// The clock must come back unshifted: "13:45:10+03:00" stays 13:45:10 and reports 3 * 60 = 180
// minutes.
TEST(LocalTime, IsoReadingsKeepTheClockAndReportTheOffset) {
  struct IsoCase {
    const char* text;
    const char* time;  // "" for none
    std::optional<int> offset;
  };
  const IsoCase cases[] = {
      {"2024-05-01T13:45:10+03:00", "2024-05-01 13:45:10", 180},
      {"2024-05-01T13:45:10+0300", "2024-05-01 13:45:10", 180},
      {"2024-05-01T13:45:10-05", "2024-05-01 13:45:10", -300},
      {"2024-05-01T10:45:10.000000Z", "2024-05-01 10:45:10", 0},
      {"2024-05-01T13:45:10", "2024-05-01 13:45:10", std::nullopt},
      {"2024-05-01T13:45", "2024-05-01 13:45:00", std::nullopt},
      {"2024-05-01T13:45+01:00", "2024-05-01 13:45:00", 60},
      {"2024-05-01T13:45:10.Z", "", std::nullopt},
      {"2024-05-01T13:45:10+3", "", std::nullopt},
      {"2024-05-01T13:45:10+03:00x", "", std::nullopt},
      {"2024-05-01T13:45:10Zjunk", "", std::nullopt},
      {"2024-02-30T00:00:00", "", std::nullopt},
      {"2024-05-01", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto iso = parse_iso_time(c.text);
    EXPECT_EQ(iso ? iso->time.text() : "", c.time);
    // The offset is compared only for accepted rows; in refused rows that column has no effect.
    if (iso) {
      EXPECT_EQ(iso->offset_minutes, c.offset);
    }
  }
}

TEST(LocalTime, MetadataReadingsAreTakenAsWrittenOrRefused) {
  using namespace std::string_view_literals;
  // The sv literal keeps the trailing NUL as part of the text; a plain C string would end before
  // it. The rows on either side of New Year 1900 pin the earliest accepted year.
  const std::pair<std::string_view, const char*> cases[] = {
      {"2024:05:01 13:45:10", "2024-05-01 13:45:10"},
      {"2024:05:01 13:45:10\0"sv, "2024-05-01 13:45:10"},
      {"  2024:05:01 13:45:10  ", "2024-05-01 13:45:10"},
      {"2024-05-01 13:45:10", "2024-05-01 13:45:10"},
      {"2024:05:01 13:45:10.25", "2024-05-01 13:45:10"},
      {"2024:05:01 13:45:10+03:00", "2024-05-01 13:45:10"},
      {"2024-05-01T13:45:10+03:00", "2024-05-01 13:45:10"},
      {"2024-05-01T23:30:00-08:00", "2024-05-01 23:30:00"},
      {"0000:00:00 00:00:00", ""},
      {"    :  :     :  :  ", ""},
      {"1899:12:31 23:59:59", ""},
      {"1900:01:01 00:00:00", "1900-01-01 00:00:00"},
      {"2024:05:01 13:45:10 PM", ""},
      {"2024:05:01", ""},
      {"yesterday", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(std::string(text));
    auto time = metadata_clock_reading(text);
    EXPECT_EQ(time ? time->text() : "", expected);
  }
}

TEST(LocalTime, EpochFollowsTheZoneInTz) {
  const int64_t moment = 1704065400;  // 2023-12-31T23:30:00Z
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(local_time_from_epoch(moment, 42), (LocalTime{2023, 12, 31, 23, 30, 0, 42}));
  }
  {
    // POSIX TZ strings count hours west of UTC as positive, so "JST-9" is nine hours ahead: 23:30
    // becomes 08:30 on the next day, in the next year.
    ScopedTimeZone zone("JST-9");
    EXPECT_EQ(local_time_from_epoch(moment), (LocalTime{2024, 1, 1, 8, 30, 0}));
  }
  {
    // Five hours behind UTC gives 18:30; the daylight saving rules in the string do not reach
    // December.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(local_time_from_epoch(moment), (LocalTime{2023, 12, 31, 18, 30, 0}));
  }
  EXPECT_EQ(epoch_from_utc(LocalTime{2023, 12, 31, 23, 30, 0}), moment);
  // A date before 1970 gives a negative count: 66 years with 17 leap days are 24107 days, times
  // 86400.
  EXPECT_EQ(epoch_from_utc(LocalTime{1904, 1, 1, 0, 0, 0}), -2082844800);
}

}  // namespace
}  // namespace plimber
