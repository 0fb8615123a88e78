/*
 * Checks the capture date of media files in two ways: against exiftool, run live on the same
 * fixtures, and against dates written out in the tests. The exiftool side turns a tab-separated
 * table into one expected date per file and picks the first usable source in a fixed order. The
 * other tests cover time zones, damaged files, the fallback to the modification time, platforms
 * other than Linux, a missing file, peak memory and concurrent reads. Tests whose result depends
 * on local time set the zone first through ScopedTimeZone.
 */
#include "plimber/media/capture_date.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "plimber/media/media_file.h"
#include "plimber/media/media_test_support.h"
#include "plimber/runner/command_runner.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using media_test::media_fixtures;
using media_test::ScopedTimeZone;

// The well-formed fixtures; damaged/ holds the broken ones, which exiftool sometimes still reads.
std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(media_fixtures())) {
    // The iterator does not descend into subfolders, and a folder is no regular file, so damaged/
    // stays out of the list.
    if (entry.is_regular_file() && classify_file(entry.path())) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes runs and failure traces comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Empty pieces in the middle are kept, so columns keep their places, but std::getline yields no
// piece after a trailing separator: "a,,b," gives "a", "" and "b", and an empty text gives no
// parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// exiftool -T: one tab-separated line per file, "-" for a missing tag; keyed by the file's path.
std::map<std::string, std::vector<std::string>> exiftool_table(const std::vector<std::string>& options,
                                                               const std::vector<fs::path>& files) {
  Command command = {"exiftool", "-T", "-q", "-q", "-FilePath"};
  command.insert(command.end(), options.begin(), options.end());
  for (const auto& file : files) command.push_back(file.string());
  TextCommandOptions run;
  run.error_stream = ErrorStream::discarded;
  CommandResult result = run_text_command(command, run);
  std::map<std::string, std::vector<std::string>> table;
  for (const auto& line : split(result.output, '\n')) {
    auto fields = split(line, '\t');
    // A row needs the path and at least one value; the blank or path-only lines that fail this are
    // dropped.
    if (fields.size() < 2) continue;
    std::string path = fields.front();
    fields.erase(fields.begin());
    table[path] = fields;
  }
  return table;
}

// Refuses years before 1900, so a placeholder date does not hide a later source in the order.
std::optional<LocalTime> usable(const std::string& value) {
  auto time = parse_hyphen_time(value);
  if (time && time->year < 1900) return std::nullopt;
  return time;
}

// What exiftool, read live, says the capture date is: EXIF DateTimeOriginal, EXIF CreateDate,
// XMP DateTimeOriginal, QuickTime Keys CreationDate (all as written), the movie header's UTC time
// in local time unless it is zero, else the modification time.
std::map<std::string, CaptureDate> exiftool_dates(const std::vector<fs::path>& files) {
  // The order of these tags is the column order that the indexes 0 to 5 below rely on: four
  // written dates, the movie header, the modification time.
  auto formatted =
      exiftool_table({"-api", "QuickTimeUTC=1", "-d", "%Y-%m-%d %H:%M:%S", "-ExifIFD:DateTimeOriginal",
                      "-ExifIFD:CreateDate", "-XMP-exif:DateTimeOriginal", "-Keys:CreationDate",
                      "-QuickTime:CreateDate", "-FileModifyDate"},
                     files);
  // A second run without date formatting shows the movie header's stored value, so a header of
  // zero can be recognised before any conversion to local time.
  auto raw = exiftool_table({"-n", "-QuickTime:CreateDate"}, files);
  const char* labels[] = {"exif_datetime_original", "exif_create_date", "xmp_datetime_original",
                          "quicktime_creationdate"};
  std::map<std::string, CaptureDate> dates;
  for (const auto& file : files) {
    const std::string key = file.string();
    // A file without a row gets six missing values, and the resize pads a short row, so fields[5]
    // can be read whatever exiftool printed.
    auto fields = formatted.count(key) ? formatted[key] : std::vector<std::string>(6, "-");
    fields.resize(6, "-");
    std::optional<CaptureDate> date;
    // labels[i] names column i, and the loop ends at the first usable date, so the column order is
    // also the priority.
    for (size_t i = 0; i < 4 && !date; ++i) {
      if (auto t = usable(fields[i])) date = CaptureDate{*t, labels[i]};
    }
    const bool zero_header = raw.count(key) && !raw[key].empty() && raw[key][0] == "0000:00:00 00:00:00";
    if (!date && !zero_header) {
      if (auto t = usable(fields[4])) date = CaptureDate{*t, "quicktime_mvhd"};
    }
    if (!date) {
      // The last resort skips the 1900 limit of usable(): a file's modification time counts
      // whatever its year.
      if (auto t = parse_hyphen_time(fields[5])) date = CaptureDate{*t, "filesystem_mtime"};
    }
    if (date) dates[key] = *date;
  }
  return dates;
}

// First in this file: the later tests read the same file, and the peak only ever grows.
TEST(CaptureDate, DamagedMovieCannotClaimAGigabyte) {
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  // Its key count claims hundreds of millions; the keys themselves are whole, and exiftool reads
  // the date from them too.
  EXPECT_EQ(embedded_capture_date(media_fixtures() / "damaged" / "huge-key-count.mov"),
            (CaptureDate{{2022, 8, 9, 18, 7, 6}, "quicktime_creationdate"}));
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in kilobytes on Linux, so the limit is 512 MiB of growth. Filling storage sized
  // by the claimed key count, at 8 bytes for each of 200 million keys, would take about 1.6 GB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "kilobytes";
}

// Fixes the platform in the Host, since media_created_at chooses its sources by it.
Host linux_host() {
  Host host;
  host.os = Os::linux;
  return host;
}

// The parameter is a POSIX TZ string, applied for the length of one test.
class CaptureDateAgainstExiftool : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureDateAgainstExiftool, EveryFixtureReadsLikeExiftool) {
  ScopedTimeZone zone(GetParam());
  const auto files = fixture_files();
  // Without a minimum, an empty fixture folder would let the loop below pass with nothing checked.
  ASSERT_GE(files.size(), 15u) << "media fixtures missing";
  const auto expected = exiftool_dates(files);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    auto it = expected.find(file.string());
    ASSERT_NE(it, expected.end()) << "exiftool gave no line";
    CaptureDate actual = media_created_at(linux_host(), file);
    // exiftool was asked for whole seconds, while a modification time can carry microseconds, so
    // the times are compared through text() and not field by field.
    EXPECT_EQ(actual.label, it->second.label);
    EXPECT_EQ(actual.time.text(), it->second.time.text());
  }
}

// POSIX offsets count westward: JST-9 is nine hours ahead of UTC, EST5EDT five behind, and four
// behind from the second Sunday of March to the first Sunday of November.
INSTANTIATE_TEST_SUITE_P(TimeZones, CaptureDateAgainstExiftool,
                         ::testing::Values("UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"));

TEST(CaptureDate, MovieHeaderTimeFollowsTheLocalZone) {
  const fs::path mp4 = media_fixtures() / "mp4-creation-time.mp4";  // 2024-05-01T10:45:10Z
  const fs::path mov = media_fixtures() / "mov-creation-time.mov";  // 2023-01-01T02:30:00Z
  {
    ScopedTimeZone zone("JST-9");
    // 10:45:10 UTC plus nine hours is 19:45:10.
    EXPECT_EQ(embedded_capture_date(mp4), (CaptureDate{{2024, 5, 1, 19, 45, 10}, "quicktime_mvhd"}));
    EXPECT_EQ(embedded_capture_date(mov), (CaptureDate{{2023, 1, 1, 11, 30, 0}, "quicktime_mvhd"}));
  }
  {
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // May falls in daylight time, four hours behind UTC, so 10:45:10 becomes 06:45:10; the January
    // movie below moves by five.
    EXPECT_EQ(embedded_capture_date(mp4), (CaptureDate{{2024, 5, 1, 6, 45, 10}, "quicktime_mvhd"}));
    // Back across the new year: the archive folder is 2022 / Декабрь / 2022-12-31.
    EXPECT_EQ(embedded_capture_date(mov), (CaptureDate{{2022, 12, 31, 21, 30, 0}, "quicktime_mvhd"}));
  }
}

TEST(CaptureDate, WrittenClockReadingsIgnoreTheLocalZone) {
  // A zone nine hours from UTC makes a wrongly converted time stand out.
  ScopedTimeZone zone("JST-9");
  EXPECT_EQ(embedded_capture_date(media_fixtures() / "mov-creationdate.mov"),
            (CaptureDate{{2022, 8, 9, 18, 7, 6}, "quicktime_creationdate"}));
  EXPECT_EQ(embedded_capture_date(media_fixtures() / "jpeg-xmp-date.jpg"),
            (CaptureDate{{2024, 5, 1, 13, 45, 10}, "xmp_datetime_original"}));
}

TEST(CaptureDate, DamagedFilesFallBackToTheModificationTime) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(media_fixtures() / "damaged")) {
    SCOPED_TRACE(entry.path().string());
    if (entry.path().filename() == "huge-key-count.mov") continue;  // its date is whole (above)
    ++seen;
    EXPECT_EQ(embedded_capture_date(entry.path()), std::nullopt);
    CaptureDate date = media_created_at(linux_host(), entry.path());
    EXPECT_EQ(date.label, "filesystem_mtime");
    // Compares the whole date, microseconds included, with a direct reading of the modification
    // time.
    EXPECT_EQ(date, modification_time_date(entry.path()));
  }
  EXPECT_GE(seen, 5);
}

TEST(CaptureDate, ModificationTimeIsLocalWithMicroseconds) {
  ScopedTimeZone zone("JST-9");
  nolika_test::TempFolder folder;
  fs::path file = media_test::write_text(folder.path() / "clip.mov", "not a movie");
  // 2024-05-01T10:45:10.123456Z
  struct timespec times[2] = {{1714560310, 123456789}, {1714560310, 123456789}};
  // utimensat takes the access time first and the modification time second; both are set alike
  // here.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  CaptureDate date = media_created_at(linux_host(), file);
  EXPECT_EQ(date.label, "filesystem_mtime");
  // 123456789 nanoseconds are cut to 123456 microseconds, not rounded up to 123457.
  EXPECT_EQ(date.time, (LocalTime{2024, 5, 1, 19, 45, 10, 123456}));
}

TEST(CaptureDate, OtherPlatformsUseOnlyTheModificationTime) {
  Host windows;
  windows.os = Os::windows;
  const fs::path photo = media_fixtures() / "jpeg-datetime-original.jpg";
  EXPECT_EQ(media_created_at(windows, photo), modification_time_date(photo));
  // The same photo does hold an EXIF date, so the Windows result above comes from the platform and
  // not from the file.
  EXPECT_EQ(media_created_at(linux_host(), photo).label, "exif_datetime_original");
}

TEST(CaptureDate, MissingFileIsAnErrorWithRussianText) {
  try {
    modification_time_date("/nonexistent/plimber/IMG_0001.JPG");
    // FAIL records the failure and leaves the test, so a call that returns normally cannot pass.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("Не удалось прочитать время изменения файла"),
              std::string::npos);
  }
}

TEST(CaptureDate, ConcurrentReadsAgreeWithSerialOnes) {
  auto files = fixture_files();
  for (const auto& entry : fs::directory_iterator(media_fixtures() / "damaged")) files.push_back(entry.path());
  std::vector<std::optional<CaptureDate>> serial;
  for (const auto& file : files) serial.push_back(embedded_capture_date(file));
  std::vector<std::thread> threads;
  // One counter per thread: each thread writes only its own element, so no lock is needed.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // The loop changes t, so it is captured by value; the vectors are captured by reference and
    // outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (size_t i = 0; i < files.size(); ++i) {
          // Thread t starts at file t, so the threads tend to be in different files at one moment,
          // yet each round still covers the whole list.
          if (embedded_capture_date(files[(i + t) % files.size()]) != serial[(i + t) % files.size()]) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  // The counters may be read only after every thread has ended.
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace plimber
