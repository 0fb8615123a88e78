/*
 * Checks sidecar dates from XMP fixtures, from files written to a temporary folder and from JSON
 * text passed in directly. The time zone is set for a scope wherever an expected clock reading is
 * compared, so the results don't depend on the machine's own zone.
 */
#include "plimber/media/sidecar_dates.h"

#include <gtest/gtest.h>

#include "plimber/media/media_test_support.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using media_test::media_fixtures;
using media_test::ScopedTimeZone;

// 2019-05-12 07:08:09 UTC.
constexpr const char* kTakeout =
    R"({"title": "IMG_1.JPG", "creationTime": {"timestamp": "1700000000"},)"
    R"( "photoTakenTime": {"timestamp": "1557644889", "formatted": "12 мая 2019 г., 07:08:09 UTC"}})";

TEST(SidecarDates, XmpSidecarTakesTheOriginalDateFirstAndADayAlone) {
  const fs::path formats = media_fixtures() / "formats";
  ScopedTimeZone zone("JST-9");  // XMP times are clock readings: no zone moves them
  EXPECT_EQ(xmp_sidecar_date((formats / "all-dates.xmp").string()),
            (CaptureDate{{2008, 1, 2, 3, 4, 5}, "xmp_sidecar"}));
  EXPECT_EQ(xmp_sidecar_date((formats / "day-only.xmp").string()),
            (CaptureDate{{2007, 11, 12, 0, 0, 0}, "xmp_sidecar"}));
}

TEST(SidecarDates, BrokenOrEmptySidecarsGiveNothing) {
  nolika_test::TempFolder folder;
  // Writes a file into the test's folder and gives its path, ready to be passed to a reader.
  const auto text = [&](const char* name, const std::string& content) {
    return media_test::write_text(folder.path() / name, content).string();
  };
  EXPECT_EQ(xmp_sidecar_date(text("a.xmp", "")), std::nullopt);
  EXPECT_EQ(xmp_sidecar_date(text("b.xmp", "<x:xmpmeta><rdf:RDF>")), std::nullopt);
  EXPECT_EQ(xmp_sidecar_date((folder.path() / "missing.xmp").string()), std::nullopt);
  EXPECT_EQ(xmp_sidecar_date(folder.path().string()), std::nullopt);  // a folder
  // The first 60 characters end inside a string, so the JSON does not parse. False for the cut
  // name means that no title is compared.
  EXPECT_EQ(takeout_sidecar_date({text("c.json", std::string(kTakeout).substr(0, 60)), false, ""}),
            std::nullopt);
  // Larger than any sidecar: not read at all.
  EXPECT_EQ(
      takeout_sidecar_date({text("d.json", std::string(kTakeout) + std::string(5 << 20, ' ')), false, ""}),
      std::nullopt);
  EXPECT_TRUE(takeout_sidecar_date({text("e.json", kTakeout), false, ""}).has_value());
}

TEST(SidecarDates, TakeoutTimestampIsUtcTakenInTheLocalZone) {
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(takeout_json_date(kTakeout), (CaptureDate{{2019, 5, 12, 7, 8, 9}, "takeout_json"}));
  }
  {
    // In this notation the offset is what must be added to reach UTC, so JST-9 is nine hours
    // ahead: 07:08:09 becomes 16:08:09.
    ScopedTimeZone zone("JST-9");
    EXPECT_EQ(takeout_json_date(kTakeout), (CaptureDate{{2019, 5, 12, 16, 8, 9}, "takeout_json"}));
  }
  {
    // Summer time holds in May, so the offset is four hours and not five: 07:08:09 becomes
    // 03:08:09. The timestamp is a bare number here, which is accepted like the quoted one.
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(takeout_json_date(R"({"photoTakenTime": {"timestamp": 1557644889}})"),
              (CaptureDate{{2019, 5, 12, 3, 8, 9}, "takeout_json"}));
  }
}

TEST(SidecarDates, TakeoutWithoutAUsableTakenTimeGivesNothing) {
  // Each text fails at its own step: no taken time, a time not above zero, a string with a stray
  // letter, a fraction, a taken time that is no object, a top level that is no object, and text
  // that does not parse.
  const char* texts[] = {
      R"({"creationTime": {"timestamp": "1557644889"}})",  // the upload time is not the capture time
      R"({"photoTakenTime": {"timestamp": "0"}})",
      R"({"photoTakenTime": {"timestamp": "-5"}})",
      R"({"photoTakenTime": {"timestamp": "155764488x"}})",
      R"({"photoTakenTime": {"timestamp": 1.5}})",
      R"({"photoTakenTime": "1557644889"})",
      R"(["photoTakenTime"])",
      "not json",
  };
  for (const char* text : texts) EXPECT_EQ(takeout_json_date(text), std::nullopt) << text;
}

TEST(SidecarDates, ACutSidecarNameCountsOnlyWithTheFilesTitle) {
  EXPECT_TRUE(takeout_json_date(kTakeout, "IMG_1.JPG").has_value());
  EXPECT_EQ(takeout_json_date(kTakeout, "IMG_1.JPEG"), std::nullopt);
  // JSON without a title has nothing to contradict the expected name, so it still counts.
  EXPECT_TRUE(
      takeout_json_date(R"({"photoTakenTime": {"timestamp": "1557644889"}})", "IMG_1.JPEG").has_value());
}

}  // namespace
}  // namespace plimber
