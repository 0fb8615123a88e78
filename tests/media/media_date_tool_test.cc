// bin/PlimberMediaDate as the backend runs it: one path in, one date line out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::run_program;

// Each test starts the tool as a separate process on real files and checks its exit status and
// exact standard output. Status 0 comes with one "label: date time" line, 1 means no date could be
// read and 2 a wrong argument count, the last two with nothing printed. Most tests go through
// date_of, which fixes the time zone; the last two tests build their command lines themselves.
const fs::path kTool = fs::path(NOLIKA_TOOLS_DIR) / "PlimberMediaDate";
const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

// TZ is set for the child on each run, so times the tool converts to local time do not depend on
// the zone of the machine running the tests.
nolika_test::ProgramRun date_of(const fs::path& file, const char* zone = "UTC0") {
  nolika_test::ProgramOptions options;
  options.env["TZ"] = zone;
  return run_program({kTool.string(), file.string()}, options);
}

TEST(PlimberMediaDate, PrintsOneLineWithTheLabelAndTime) {
  const std::pair<const char*, const char*> cases[] = {
      {"jpeg-datetime-original.jpg", "exif_datetime_original: 2021-07-14 09:30:05\n"},
      {"jpeg-create-date.jpg", "exif_create_date: 2020-02-29 23:59:59\n"},
      {"jpeg-xmp-date.jpg", "xmp_datetime_original: 2024-05-01 13:45:10\n"},
      {"heic-exif.heic", "exif_datetime_original: 2023-12-31 23:30:00\n"},
      {"png-exif.png", "exif_datetime_original: 2019-01-02 03:04:05\n"},
      {"tiff-exif.tif", "exif_datetime_original: 2018-04-05 06:07:08\n"},
      {"dng-exif.dng", "exif_datetime_original: 2017-10-11 12:13:14\n"},
      {"webp-exif.webp", "exif_datetime_original: 2016-03-04 05:06:07\n"},
      {"mov-creationdate.mov", "quicktime_creationdate: 2022-08-09 18:07:06\n"},
      {"mp4-creation-time.mp4", "quicktime_mvhd: 2024-05-01 10:45:10\n"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    auto run = date_of(kMedia / name);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, line);
  }
}

TEST(PlimberMediaDate, MovieHeaderTimeIsPrintedInTheZoneOfTz) {
  // POSIX zone strings count hours west of Greenwich, so JST-9 is nine hours ahead of UTC: the
  // 10:45:10 expected under UTC0 becomes 19:45:10.
  EXPECT_EQ(date_of(kMedia / "mp4-creation-time.mp4", "JST-9").out, "quicktime_mvhd: 2024-05-01 19:45:10\n");
  // The date falls outside the March to November summer time, so the offset is five hours: 21:30
  // on 31 December is 02:30 UTC on 1 January 2023, and the day, month and year must shift with the
  // hour.
  EXPECT_EQ(date_of(kMedia / "mov-creation-time.mov", "EST5EDT,M3.2.0,M11.1.0").out,
            "quicktime_mvhd: 2022-12-31 21:30:00\n");
}

TEST(PlimberMediaDate, NoDateMeansFailureAndSilence) {
  nolika_test::TempFolder folder;
  // The text is a date in EXIF notation, so a tool that merely searched the bytes for a date would
  // fail here.
  const fs::path notes = nolika_test::write_file(folder / "notes.txt", "2024:05:01 13:45:10");
  const fs::path cases[] = {kMedia / "jpeg-no-date.jpg",
                            kMedia / "mp4-no-date.mp4",
                            kMedia / "damaged" / "truncated.jpg",
                            kMedia / "damaged" / "truncated.heic",
                            kMedia / "damaged" / "truncated.mov",
                            kMedia / "damaged" / "empty.mp4",
                            kMedia / "damaged" / "text.jpg",
                            folder / "missing.jpg",
                            notes};
  for (const auto& file : cases) {
    SCOPED_TRACE(file.string());
    auto run = date_of(file);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
  }
}

TEST(PlimberMediaDate, NamesThatLookLikeAddressesAreStillFiles) {
  nolika_test::TempFolder folder;
  // "http://x/a.jpg" and "file:clip.mov" are relative paths here, to a photo and a video on disk.
  fs::create_directories(folder / "http:" / "x");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", folder / "http:" / "x" / "a.jpg");
  fs::create_directories(folder / "file:");
  fs::copy_file(kMedia / "mp4-creation-time.mp4", folder / "file:" / "clip.mov");
  nolika_test::ProgramOptions options;
  // Both arguments are relative, so they resolve only from inside the temporary folder.
  options.cwd = folder.path().string();
  options.env["TZ"] = "UTC0";
  auto photo = run_program({kTool.string(), "http://x/a.jpg"}, options);
  EXPECT_EQ(photo.exit_code, 0);
  EXPECT_EQ(photo.out, "exif_datetime_original: 2021-07-14 09:30:05\n");
  auto video = run_program({kTool.string(), "file:/clip.mov"}, options);
  EXPECT_EQ(video.exit_code, 0);
  EXPECT_EQ(video.out, "quicktime_mvhd: 2024-05-01 10:45:10\n");
}

TEST(PlimberMediaDate, WrongCommandLineIsAUsageError) {
  auto none = run_program({kTool.string()});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
  // The first picture alone gives a date, so the empty output also shows that it is not handled
  // before the extra argument is refused.
  auto two =
      run_program({kTool.string(), (kMedia / "png-exif.png").string(), (kMedia / "png-xmp.png").string()});
  EXPECT_EQ(two.exit_code, 2);
  EXPECT_EQ(two.out, "");
}

}  // namespace
