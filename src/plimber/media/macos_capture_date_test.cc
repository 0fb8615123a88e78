// The macOS chain, played on any system by the stand-in tools in tests/helpers/media (sips, mdls,
// swiftc and the date helper), found first on the host's PATH.
#include "plimber/media/macos_capture_date.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plimber/media/date_helper.h"
#include "plimber/media/media_file.h"
#include "plimber/media/media_test_support.h"
#include "plimber/runner/command_runner.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using media_test::ScopedTimeZone;
using media_test::write_text;
using nolika_test::TempFolder;

const fs::path kStandins = fs::path(NOLIKA_TEST_HELPERS_DIR) / "media";

class MacosCaptureDate : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path() / "project";
    fs::create_directories(root_);
    log_ = scratch_.path() / "calls.log";
    host_.os = Os::macos;
    host_.project_root = root_;
    host_.env = {{"PATH", kStandins.string() + ":/usr/bin:/bin"},
                 {"STANDIN_LOG", log_.string()},
                 {"SWIFTC_PRODUCT", (kStandins / "PlimberMediaDate").string()}};
    // The upper-case extension also exercises the lower-casing in extension_of, and the contents
    // hold no metadata, so a capture date has to come from a tool.
    photo_ = write_text(scratch_.path() / "IMG_0001.JPG", "jpeg bytes");
  }

  // Puts the stand-in helper at bin/PlimberMediaDate, as a finished build would.
  void install_helper() {
    fs::create_directories(root_ / "bin");
    fs::copy_file(kStandins / "PlimberMediaDate", date_helper_program(host_),
                  fs::copy_options::overwrite_existing);
  }
  void write_source() { write_text(date_helper_source(host_), "// Swift source\n"); }
  // A development tree whose helper was built after its source was last changed.
  void install_ready_helper() {
    // The source must exist before make_older can set its time.
    write_source();
    install_helper();
    make_older(date_helper_source(host_), date_helper_program(host_));
  }
  void make_older(const fs::path& older, const fs::path& newer) {
    // Sets the time explicitly instead of relying on the order of writing, which a coarse file
    // system clock might not show.
    fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
  }

  // A log that does not exist yet reads as "", so called is false and count_calls is 0 before any
  // tool has run.
  std::string calls() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The trailing space keeps a longer tool name that begins the same way from matching. This looks
  // anywhere in the log, while count_calls counts only lines that begin with the tool.
  bool called(const std::string& tool) const { return calls().find(tool + " ") != std::string::npos; }
  int count_calls(const std::string& tool) const {
    int n = 0;
    std::istringstream in(calls());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(tool + " ", 0) == 0) ++n;
    }
    return n;
  }

  TempFolder scratch_;
  fs::path root_, log_, photo_;
  Host host_;
};

TEST_F(MacosCaptureDate, HelperLineGivesItsOwnLabelAndTime) {
  install_ready_helper();
  host_.env["HELPER_OUTPUT"] = "  image_io_original: 2024-05-01 13:45:10\n";
  EXPECT_EQ(media_created_at(host_, photo_), (CaptureDate{{2024, 5, 1, 13, 45, 10}, "image_io_original"}));
  // Comparing the whole log shows that nothing ran after the helper succeeded, neither sips nor
  // mdls.
  EXPECT_EQ(calls(), "helper " + photo_.string() + "\n");
}

TEST_F(MacosCaptureDate, HelperOutputOtherThanOneHyphenLineYieldsNothing) {
  install_ready_helper();
  // Gives the next source in the chain a valid date, so every refused helper output shows up as
  // the "sips_creation" label.
  host_.env["SIPS_OUTPUT"] = "creation: 2001:02:03 04:05:06\n";
  const char* outputs[] = {
      "label: 2024-05-01 13:45:10\\nlabel: 2024-05-01 13:45:10\\n",  // the same line twice
      "label: 2024:05:01 13:45:10\\n",                               // colon form
      "noise\\nlabel: 2024-05-01 13:45:10\\n",                       // a label that spans two lines
      "label 2024-05-01 13:45:10\\n",
      "label: 2024-05-01 13:45:10 +0000\\n",
      "",
  };
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    host_.env["HELPER_OUTPUT"] = output;
    // The log would otherwise keep the helper call of the previous round, and the check below
    // would prove nothing.
    fs::remove(log_);
    EXPECT_EQ(media_created_at(host_, photo_), (CaptureDate{{2001, 2, 3, 4, 5, 6}, "sips_creation"}));
    EXPECT_TRUE(called("helper"));
  }
}

TEST_F(MacosCaptureDate, FailingHelperMovesOnToSips) {
  install_ready_helper();
  // The output is well formed on purpose: only the exit code can make the chain pass over it.
  host_.env["HELPER_OUTPUT"] = "label: 2024-05-01 13:45:10\\n";
  host_.env["HELPER_EXIT"] = "3";
  host_.env["SIPS_OUTPUT"] = "/x/IMG_0001.JPG\\n  creation: 2001-02-03 04:05:06\\n";
  EXPECT_EQ(media_created_at(host_, photo_), (CaptureDate{{2001, 2, 3, 4, 5, 6}, "sips_creation"}));
  // The exact log fixes the order, helper before sips, and shows that mdls is not asked once sips
  // has a date.
  EXPECT_EQ(calls(), "helper " + photo_.string() + "\nsips -g creation " + photo_.string() + "\n");
  // A helper that cannot be started (not executable) moves on as well.
  fs::permissions(date_helper_program(host_), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(media_created_at(host_, photo_).label, "sips_creation");
}

// Three lines must be passed over before a date is taken: one about another property, one where
// "creation:" is not at the start, and one whose value does not parse. The 2019 line then wins
// over the 2018 line because the first readable one ends the search.
TEST_F(MacosCaptureDate, SipsReadsOnlyLinesStartingWithCreation) {
  host_.env["SIPS_OUTPUT"] =
      "/x/IMG_0001.JPG\\n  pixelWidth: 8\\n  nocreation: 2020:01:01 00:00:00\\n"
      "  creation: <nil>\\n  creation:   2019:12:31 23:59:58  \\n"
      "  creation: 2018:01:01 00:00:00\\n";
  EXPECT_EQ(media_created_at(host_, photo_), (CaptureDate{{2019, 12, 31, 23, 59, 58}, "sips_creation"}));
}

TEST_F(MacosCaptureDate, SipsIsAskedOnlyAboutStillImagesOtherThanWebp) {
  host_.env["SIPS_OUTPUT"] = "  creation: 2019:12:31 23:59:58\\n";
  // Gives files that sips is not asked about a date of their own, so the label tells which way
  // each file went.
  host_.env["MDLS_FS"] = "2020-01-02 03:04:05 +0000";
  for (const char* name : {"a.jpg", "a.JPEG", "a.png", "a.HEIC", "a.heif", "a.tif", "a.tiff", "a.dng"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(media_created_at(host_, write_text(scratch_.path() / name, "x")).label, "sips_creation");
  }
  for (const char* name : {"a.webp", "a.WEBP", "clip.mov", "clip.MP4", "clip.m4v"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, so the check on sips concerns this file alone.
    fs::remove(log_);
    EXPECT_EQ(media_created_at(host_, write_text(scratch_.path() / name, "x")).label,
              "kMDItemFSCreationDate");
    EXPECT_FALSE(called("sips"));
  }
}

TEST_F(MacosCaptureDate, IndexOffsetIsDroppedWhateverTheLocalZone) {
  // A failing sips pushes the search on to the index's EXIF key.
  host_.env["SIPS_EXIT"] = "1";
  // Half an hour before New Year in UTC: applying the offset under "JST-9" would give 2024-01-01
  // and change the year, month and day folders alike.
  host_.env["MDLS_EXIF"] = "2023-12-31 23:30:00 +0000";
  for (const char* zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
    SCOPED_TRACE(zone);
    // Restricted to this round of the loop, so each zone is tried separately.
    ScopedTimeZone tz(zone);
    MediaFile file;
    CaptureDate date = media_created_at(host_, photo_);
    file.created_at = date.time;
    EXPECT_EQ(date, (CaptureDate{{2023, 12, 31, 23, 30, 0}, "kMDItemEXIFDateTimeOriginal"}));
    EXPECT_EQ(file.year_folder() + "/" + file.month_folder() + "/" + file.day_folder(),
              "2023/Декабрь/2023-12-31");
  }
  EXPECT_NE(calls().find("mdls -raw -name kMDItemEXIFDateTimeOriginal " + photo_.string() + "\n"),
            std::string::npos);
}

// The date found must come from the first key with a readable value, and the label must name that
// key. The values are changed between calls on the same photo, so each call has to ask the index
// again.
TEST_F(MacosCaptureDate, IndexKeysAreTriedInOrder) {
  host_.env["SIPS_OUTPUT"] = "nothing useful\\n";
  host_.env["MDLS_EXIF"] = "(null)";
  host_.env["MDLS_CONTENT"] = "FAIL";
  host_.env["MDLS_FS"] = "2022-06-07 08:09:10";
  EXPECT_EQ(media_created_at(host_, photo_), (CaptureDate{{2022, 6, 7, 8, 9, 10}, "kMDItemFSCreationDate"}));
  // With a readable content date the file system date is no longer reached, and the "-0700" leaves
  // the clock at 08:09:10.
  host_.env["MDLS_CONTENT"] = "2021-06-07 08:09:10 -0700";
  EXPECT_EQ(media_created_at(host_, photo_),
            (CaptureDate{{2021, 6, 7, 8, 9, 10}, "kMDItemContentCreationDate"}));
  host_.env["MDLS_EXIF"] = "2020-13-01 00:00:00 +0000";  // does not parse: next key
  EXPECT_EQ(media_created_at(host_, photo_).label, "kMDItemContentCreationDate");
}

TEST_F(MacosCaptureDate, NothingFoundGivesTheModificationTime) {
  host_.env["MDLS_EXIF"] = "(null)";
  host_.env["MDLS_CONTENT"] = "";
  host_.env["MDLS_FS"] = "FAIL";
  EXPECT_EQ(media_created_at(host_, photo_), modification_time_date(photo_));
  // One call for the EXIF key and one for each of the two creation keys: a key without a date does
  // not stop the others, and none is asked twice.
  EXPECT_EQ(count_calls("mdls"), 3);
  // Without any of the tools on PATH the result is the same.
  host_.env["PATH"] = "/nonexistent";
  // Tools that cannot be started count as having no date. Nothing is thrown here because the
  // project has no helper source, so the compiler is not needed.
  EXPECT_EQ(media_created_at(host_, photo_), modification_time_date(photo_));
}

TEST_F(MacosCaptureDate, ParsersMatchTheToolsForms) {
  EXPECT_EQ(parse_mdls_value("2023-12-31 23:30:00 +0000\n"), (LocalTime{2023, 12, 31, 23, 30, 0}));
  EXPECT_EQ(parse_mdls_value("2023-12-31 23:30:00"), (LocalTime{2023, 12, 31, 23, 30, 0}));
  // This is 23 characters long, neither the bare 19 nor the 25 with an offset.
  EXPECT_EQ(parse_mdls_value("2023-12-31 23:30:00 UTC"), std::nullopt);
  // The colon makes the text 26 characters long, so it is not taken for the offset form.
  EXPECT_EQ(parse_mdls_value("2023-12-31 23:30:00 +00:00"), std::nullopt);
  EXPECT_EQ(parse_mdls_value("(null)"), std::nullopt);
  EXPECT_EQ(parse_sips_output("creation: 2024:05:01 13:45:10"), (LocalTime{2024, 5, 1, 13, 45, 10}));
  // The line is cut at the newline, and trimming removes the carriage return left before it.
  EXPECT_EQ(parse_sips_output("  creation: 2024-05-01 13:45:10\r\n"), (LocalTime{2024, 5, 1, 13, 45, 10}));
  // Seconds are required: "2024:05:01 13:45" has 16 characters and the fixed form needs 19.
  EXPECT_EQ(parse_sips_output("  creation: 2024:05:01 13:45"), std::nullopt);
}

// Readiness of the helper, decided anew for every file.

TEST_F(MacosCaptureDate, PackagedHelperIsUsedWithoutItsSource) {
  host_.project_root = scratch_.path() / "Nolika.app" / "Contents" / "Resources";
  // root_ must follow the new project root, because install_helper creates bin under root_ but
  // copies to the path derived from host_.
  root_ = host_.project_root;
  fs::create_directories(root_);
  install_helper();
  host_.env["HELPER_OUTPUT"] = "image_io: 2024-05-01 13:45:10";
  EXPECT_TRUE(runs_packaged(host_));
  EXPECT_FALSE(helper_build_allowed(host_));
  EXPECT_EQ(media_created_at(host_, photo_).label, "image_io");
  EXPECT_FALSE(called("swiftc"));

  // Allowed to build, but no source: not ready, even though the program is there.
  host_.env["PLIMBER_ALLOW_HELPER_BUILD"] = "1";
  EXPECT_TRUE(helper_build_allowed(host_));
  // Drops the earlier helper call, so the last check covers only what runs with building allowed.
  fs::remove(log_);
  EXPECT_FALSE(ensure_date_helper(host_));
  EXPECT_NE(media_created_at(host_, photo_).label, "image_io");
  EXPECT_FALSE(called("helper"));
}

TEST_F(MacosCaptureDate, PackagedWithoutProgramNeverBuilds) {
  host_.project_root = scratch_.path() / "Nolika.app";
  fs::create_directories(host_.project_root);
  // The source is present, so only the missing permission can keep the compiler from running.
  write_source();
  host_.env["PLIMBER_ALLOW_HELPER_BUILD"] = "yes";  // only "1" allows
  EXPECT_FALSE(ensure_date_helper(host_));
  EXPECT_FALSE(called("swiftc"));
}

TEST_F(MacosCaptureDate, UpToDateProgramIsNotRebuilt) {
  write_source();
  install_helper();
  // Source one hour older than the program: nothing to rebuild.
  make_older(date_helper_source(host_), date_helper_program(host_));
  EXPECT_TRUE(ensure_date_helper(host_));
  EXPECT_FALSE(called("swiftc"));
  // Same modification time counts as up to date.
  fs::last_write_time(date_helper_source(host_), fs::last_write_time(date_helper_program(host_)));
  EXPECT_TRUE(ensure_date_helper(host_));
  EXPECT_FALSE(called("swiftc"));
}

TEST_F(MacosCaptureDate, StaleOrMissingProgramIsBuiltWithSwiftc) {
  write_source();
  install_helper();
  // Now the program is the older one, so exactly one build is expected.
  make_older(date_helper_program(host_), date_helper_source(host_));
  EXPECT_TRUE(ensure_date_helper(host_));
  EXPECT_EQ(count_calls("swiftc"), 1);

  // Removes the program altogether, to cover a missing helper as well as a stale one. The log goes
  // too, since it is compared in full below.
  fs::remove_all(root_ / "bin");
  fs::remove(log_);
  host_.env["HELPER_OUTPUT"] = "built: 2024-05-01 13:45:10";
  EXPECT_EQ(media_created_at(host_, photo_).label, "built");
  const std::string source = date_helper_source(host_).string(),
                    program = date_helper_program(host_).string();
  const std::string cache = (root_ / ".build").string();
  // The expected log holds the compiler's command line, its working directory and the two module
  // cache variables, followed by the helper's run on the photo. A change to the order or wording
  // of the build command has to be made here as well.
  EXPECT_EQ(calls(), "swiftc " + source + " -o " + program +
                         " -framework Foundation -framework ImageIO -framework AVFoundation\n"
                         "cwd " +
                         root_.string() +
                         "\n"
                         "CLANG_MODULE_CACHE_PATH=" +
                         cache +
                         "/clang-module-cache\n"
                         "SWIFT_MODULE_CACHE_PATH=" +
                         cache +
                         "/swift-module-cache\n"
                         "helper " +
                         photo_.string() + "\n");
  // The cache folders named in the compiler's environment must exist on disk after the build.
  EXPECT_TRUE(fs::is_directory(root_ / ".build" / "clang-module-cache"));
  EXPECT_TRUE(fs::is_directory(root_ / ".build" / "swift-module-cache"));
}

// A failed build is not remembered: each request for a date starts the compiler again, and each
// still gets its date from sips.
TEST_F(MacosCaptureDate, FailingBuildIsTriedAgainForEveryFile) {
  write_source();
  host_.env["SWIFTC_EXIT"] = "1";
  host_.env["SIPS_OUTPUT"] = "creation: 2001:02:03 04:05:06";
  EXPECT_EQ(media_created_at(host_, photo_).label, "sips_creation");
  EXPECT_EQ(media_created_at(host_, photo_).label, "sips_creation");
  // Two requests, two attempts, even though both concern the same photo.
  EXPECT_EQ(count_calls("swiftc"), 2);
  EXPECT_FALSE(called("helper"));
}

// A compiler that runs and fails only moves the search on, but one that cannot be started throws
// out of media_created_at. The source has to exist for the build to be attempted at all.
TEST_F(MacosCaptureDate, CompilerThatCannotStartEndsTheOperation) {
  write_source();
  host_.env["PATH"] = "/nonexistent";
  EXPECT_THROW(media_created_at(host_, photo_), CommandStartError);
}

// Works on path text alone; none of these folders needs to exist. A component named "app" without
// the dot does not count, while "my.app" does even as the last one.
TEST(DateHelper, PackagedMeansSomeComponentEndsInApp) {
  Host host;
  host.project_root = "/Applications/Nolika.app/Contents/Resources";
  EXPECT_TRUE(runs_packaged(host));
  host.project_root = "/home/me/src/nolika";
  EXPECT_FALSE(runs_packaged(host));
  host.project_root = "/home/me/app/nolika";
  EXPECT_FALSE(runs_packaged(host));
  host.project_root = "/home/me/my.app";
  EXPECT_TRUE(runs_packaged(host));
  EXPECT_EQ(date_helper_program(host), fs::path("/home/me/my.app/bin/PlimberMediaDate"));
  EXPECT_EQ(date_helper_source(host), fs::path("/home/me/my.app/tools/PlimberMediaDate.swift"));
}

}  // namespace
}  // namespace plimber
