// The whole date chain on real files: embedded dates of every format, then XMP sidecar, Takeout
// JSON, the file name and the modification time, in that order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plimber/media/capture_date.h"
#include "plimber/media/media_file.h"
#include "plimber/media/media_test_support.h"
#include "plimber/media/sidecar_files.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using media_test::media_fixtures;
using media_test::ScopedTimeZone;

// 2024-05-01T10:45:10Z, given to every file so that the modification time is known.
constexpr time_t kModified = 1714560310;
const LocalTime kModifiedInJapan{2024, 5, 1, 19, 45, 10};

// Fixes the chain to its Linux branch, whatever system the tests run on.
Host linux_host() {
  Host host;
  host.os = Os::linux;
  return host;
}

// Each test gets a fresh object, and with it an empty folder, an empty sidecar list and Japan's
// time zone. Files are placed first and dated afterwards: date_of sees only the sidecars added up
// to that call.
class CaptureChain : public ::testing::Test {
 protected:
  // A fixture copied into the source folder under `name`, with the known modification time.
  fs::path place(const fs::path& fixture, const std::string& name) {
    const fs::path target = folder_.path() / name;
    // The name may hold a subfolder, as in "a/IMG_20190512_101112.jpg".
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    // Access time first, then modification time. Without this the copy would carry a time that no
    // test could predict.
    const struct timespec times[2] = {{kModified, 0}, {kModified, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    // Photos and sidecars are added alike, so a test need not say which is which.
    sidecars_.add(target.string());
    return target;
  }
  fs::path place_text(const std::string& name, const std::string& text) {
    const fs::path target = media_test::write_text(folder_.path() / name, text);
    sidecars_.add(target.string());
    return target;
  }
  CaptureDate date_of(const fs::path& file) { return media_created_at(linux_host(), file, &sidecars_); }

  static fs::path no_date() { return media_fixtures() / "jpeg-no-date.jpg"; }
  static fs::path formats() { return media_fixtures() / "formats"; }

  ScopedTimeZone zone_{"JST-9"};
  nolika_test::TempFolder folder_;
  SidecarFiles sidecars_;
};

TEST_F(CaptureChain, EveryNameFamilyDatesARealFileWithoutMetadata) {
  struct Case {
    const char* name;
    LocalTime expected;
  };
  // The PXL_ name is read as UTC: 12:00:00 becomes 21:00:00 in Japan, and its trailing 123 leaves
  // no trace in the expected time. The other names are clock readings taken as they stand, and the
  // one that holds only a day gets midnight.
  const Case cases[] = {
      {"IMG_20190512_101112.jpg", {2019, 5, 12, 10, 11, 12}},
      {"PXL_20220101_120000123.jpg", {2022, 1, 1, 21, 0, 0}},  // UTC
      {"20190512_101112.jpg", {2019, 5, 12, 10, 11, 12}},
      {"2019-05-12 10.11.12.jpg", {2019, 5, 12, 10, 11, 12}},
      {"IMG-20190512-WA0003.jpg", {2019, 5, 12, 0, 0, 0}},
      {"photo_2021-03-04_10-11-12.jpg", {2021, 3, 4, 10, 11, 12}},
      {"viber_image_2019-05-12_10-11-12.jpg", {2019, 5, 12, 10, 11, 12}},
      {"signal-2020-01-31-101112.jpg", {2020, 1, 31, 10, 11, 12}},
      {"Screenshot_20210304-101112.jpg", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot 2021-03-04 at 10.11.12.jpg", {2021, 3, 4, 10, 11, 12}},
      {"Снимок экрана от 2021-03-04 10-11-12.jpg", {2021, 3, 4, 10, 11, 12}},
      {"Screenshot 2023-05-12 101112.jpg", {2023, 5, 12, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The label is compared as well, so a right date from the wrong source would still fail.
    EXPECT_EQ(date_of(place(no_date(), c.name)), (CaptureDate{c.expected, "file_name"}));
  }
  // A video's name counts as a photo's does.
  EXPECT_EQ(date_of(place(media_fixtures() / "mp4-no-date.mp4", "VID_20200607_080910.mp4")),
            (CaptureDate{{2020, 6, 7, 8, 9, 10}, "file_name"}));
}

TEST_F(CaptureChain, EachSourceBeatsTheOnesAfterIt) {
  const fs::path exif = media_fixtures() / "jpeg-datetime-original.jpg";  // 2021-07-14 09:30:05
  const std::string takeout =
      R"({"photoTakenTime": {"timestamp": "1557644889"}})";  // 2019-05-12 16:08:09 here
  // Each source has a date of its own, different from the name's 2019-05-12 10:11:12, so the
  // result shows which one answered. The timestamp 1557644889 is 07:08:09 UTC, nine hours behind
  // the expected 16:08:09.
  const CaptureDate from_exif{{2021, 7, 14, 9, 30, 5}, "exif_datetime_original"};
  const CaptureDate from_xmp{{2008, 1, 2, 3, 4, 5}, "xmp_sidecar"};
  const CaptureDate from_takeout{{2019, 5, 12, 16, 8, 9}, "takeout_json"};

  // EXIF beats a sidecar and a name.
  place(formats() / "all-dates.xmp", "a/IMG_20190512_101112.jpg.xmp");
  // Each case has its own subfolder, since the photos share one name and would otherwise share
  // sidecars. The sidecar has to be placed before the photo is dated.
  EXPECT_EQ(date_of(place(exif, "a/IMG_20190512_101112.jpg")), from_exif);
  // A sidecar beats Takeout and the name; NAME.EXT.xmp beats NAME.xmp.
  place(formats() / "all-dates.xmp", "b/IMG_20190512_101112.jpg.xmp");
  // Holds 2007-11-12 where the other sidecar holds 2008-01-02, so a wrong order of the two would
  // show in the date.
  place(formats() / "day-only.xmp", "b/IMG_20190512_101112.xmp");
  place_text("b/IMG_20190512_101112.jpg.json", takeout);
  EXPECT_EQ(date_of(place(no_date(), "b/IMG_20190512_101112.jpg")), from_xmp);
  place(formats() / "day-only.xmp", "c/IMG_20190512_101112.xmp");
  EXPECT_EQ(date_of(place(no_date(), "c/IMG_20190512_101112.jpg")),
            (CaptureDate{{2007, 11, 12, 0, 0, 0}, "xmp_sidecar"}));
  // Takeout beats the name.
  place_text("d/IMG_20190512_101112.jpg.supplemental-metadata.json", takeout);
  EXPECT_EQ(date_of(place(no_date(), "d/IMG_20190512_101112.jpg")), from_takeout);
  // A sidecar without a date moves on to the next source.
  place_text("e/IMG_20190512_101112.jpg.xmp", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  place_text("e/IMG_20190512_101112.jpg.json", R"({"title": "IMG_20190512_101112.jpg"})");
  EXPECT_EQ(date_of(place(no_date(), "e/IMG_20190512_101112.jpg")),
            (CaptureDate{{2019, 5, 12, 10, 11, 12}, "file_name"}));
  // An impossible or a future name date falls to the modification time.
  for (const char* name :
       {"f/IMG_20191332_101112.jpg", "f/IMG_20990101_101112.jpg", "f/IMG_19800101_101112.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(date_of(place(no_date(), name)), (CaptureDate{kModifiedInJapan, "filesystem_mtime"}));
  }
}

TEST_F(CaptureChain, WithoutTheWalksSidecarsOnlyTheNameIsAsked) {
  place(formats() / "all-dates.xmp", "IMG_20190512_101112.jpg.xmp");
  const fs::path photo = place(no_date(), "IMG_20190512_101112.jpg");
  // Left out, the sidecar list is null and the chain goes straight to the name, although the XMP
  // file lies beside the photo. The next line dates the same photo with the list.
  EXPECT_EQ(media_created_at(linux_host(), photo).label, "file_name");
  EXPECT_EQ(date_of(photo).label, "xmp_sidecar");
}

TEST_F(CaptureChain, EveryRawNameOfATiffIsAPhotoDatedByItsExif) {
  // The last one is in capitals, so letter case must not matter either.
  const char* raw[] = {".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2",
                       ".srw", ".orf", ".rw2", ".raf", ".pef", ".x3f", ".rwl", ".3fr",
                       ".iiq", ".erf", ".mrw", ".dcr", ".kdc", ".mef", ".mos", ".DNG"};
  for (const char* extension : raw) {
    SCOPED_TRACE(extension);
    // The bytes are the same each time and only the extension changes, so a failure points to how
    // that extension is handled.
    const fs::path file = place(formats() / "camera.nef", std::string("camera") + extension);
    EXPECT_EQ(classify_file(file), "photo");
    EXPECT_EQ(date_of(file), (CaptureDate{{2015, 8, 9, 10, 11, 12}, "exif_datetime_original"}));
  }
  // These fixtures have contents of their own and are read in place, by the embedded step alone.
  for (const char* name : {"camera.cr2", "camera.arw", "preview.dng"}) {
    EXPECT_EQ(embedded_capture_date(formats() / name)->label, "exif_datetime_original") << name;
  }
}

TEST_F(CaptureChain, EveryFormatReadsItsDateWhereItKeepsIt) {
  // Dating each file in two zones tells the two kinds of date apart. A written clock reading is
  // the same in both, while a UTC moment moves by 14 hours in winter and 13 in summer:
  // 2013-12-31T22:30:00Z is 07:30 the next day in Japan and 17:30 the same day in New York.
  struct Case {
    const char* fixture;
    CaptureDate in_japan;
    CaptureDate in_new_york;
  };
  const CaptureDate modified_in_japan{kModifiedInJapan, "filesystem_mtime"};
  // 10:45:10 UTC less four hours, as daylight saving time is in force in May.
  const CaptureDate modified_in_new_york{{2024, 5, 1, 6, 45, 10}, "filesystem_mtime"};
  const Case cases[] = {
      // Written clock readings: the zone moves nothing.
      {"xmp-create-date.png",
       {{2021, 3, 4, 10, 11, 12}, "xmp_create_date"},
       {{2021, 3, 4, 10, 11, 12}, "xmp_create_date"}},
      {"photoshop-date-created.jpg",
       {{2012, 6, 7, 0, 0, 0}, "photoshop_date_created"},
       {{2012, 6, 7, 0, 0, 0}, "photoshop_date_created"}},
      {"avif-exif.avif",
       {{2022, 2, 2, 2, 2, 2}, "exif_datetime_original"},
       {{2022, 2, 2, 2, 2, 2}, "exif_datetime_original"}},
      {"idit.avi", {{2011, 4, 5, 9, 8, 7}, "riff_idit"}, {{2011, 4, 5, 9, 8, 7}, "riff_idit"}},
      {"icrd.avi", {{2011, 4, 5, 0, 0, 0}, "riff_icrd"}, {{2011, 4, 5, 0, 0, 0}, "riff_icrd"}},
      // UTC moments (2013-12-31T22:30:00Z and others) in the local zone.
      {"date-utc.mkv",
       {{2014, 1, 1, 7, 30, 0}, "matroska_date_utc"},
       {{2013, 12, 31, 17, 30, 0}, "matroska_date_utc"}},
      {"date-utc.webm",
       {{2014, 1, 1, 7, 30, 0}, "matroska_date_utc"},
       {{2013, 12, 31, 17, 30, 0}, "matroska_date_utc"}},
      {"creation-date.wmv",
       {{2010, 1, 2, 12, 4, 5}, "asf_creation_date"},
       {{2010, 1, 1, 22, 4, 5}, "asf_creation_date"}},
      {"creation-time.3gp",
       {{2009, 7, 8, 18, 10, 11}, "quicktime_mvhd"},
       {{2009, 7, 8, 5, 10, 11}, "quicktime_mvhd"}},
      // Nothing inside: the modification time.
      {"no-date.mts", modified_in_japan, modified_in_new_york},
      {"no-date.mpg", modified_in_japan, modified_in_new_york},
      {"plain.gif", modified_in_japan, modified_in_new_york},
      {"plain.bmp", modified_in_japan, modified_in_new_york},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path file = place(formats() / c.fixture, c.fixture);
    EXPECT_TRUE(classify_file(file).has_value());
    EXPECT_EQ(date_of(file), c.in_japan);
    // Five hours behind UTC, or four from the second Sunday in March to the first in November. It
    // lasts to the end of the loop body, so the next fixture is dated in Japan's zone again.
    ScopedTimeZone new_york("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(date_of(file), c.in_new_york);
  }
}

TEST_F(CaptureChain, CutOrGarbledVideoHeadersGiveTheirDateOrNone) {
  // Every prefix of each container, and each with one header byte garbled: never a crash, never a
  // date the whole file does not have.
  for (const char* fixture : {"creation-date.wmv", "idit.avi", "date-utc.mkv"}) {
    SCOPED_TRACE(fixture);
    const std::string whole = media_test::read_text(formats() / fixture);
    const auto expected = embedded_capture_date(formats() / fixture);
    ASSERT_TRUE(expected.has_value());
    // Keeps the fixture's extension, because the file has to be recognised as a video before its
    // header is read.
    const fs::path copy = folder_.path() / (std::string("cut") + fs::path(fixture).extension().string());
    // The cuts fall at 0, 13, 26 and so on, below 800 bytes or the file's size, whichever is
    // smaller.
    for (size_t length = 0; length < std::min<size_t>(whole.size(), 800); length += 13) {
      media_test::write_text(copy, whole.substr(0, length));
      const auto date = embedded_capture_date(copy);
      // No date is a valid answer for a cut file; a date has to be the whole file's.
      if (date) {
        EXPECT_EQ(*date, *expected) << "cut at " << length;
      }
    }
    for (size_t at = 0; at < std::min<size_t>(whole.size(), 400); at += 5) {
      // Starts from the whole file each time, so exactly one position is overwritten per round.
      std::string garbled = whole;
      garbled[at] = static_cast<char>(0xFF);
      media_test::write_text(copy, garbled);
      // The result is not compared: the changed byte may lie in the date itself and give another
      // valid one. The call only has to return.
      embedded_capture_date(copy);
    }
  }
}

}  // namespace
}  // namespace plimber
