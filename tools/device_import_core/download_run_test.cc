// The shared download core on the local-folder phone: what lands in the staging folder, the lines
// the backend and the page read, and how broken, vanished, silent and stopped downloads behave.
#include "download_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "local_folder_source.h"
#include "support/temp_folder.h"

namespace device_import {
namespace {

namespace fs = std::filesystem;
using nolika_test::read_file;
using nolika_test::TempFolder;
using nolika_test::write_file;

// The walk starts at /DCIM, so PhotoData/Photos.sqlite of the test phone lies outside it, while
// /DCIM/.thumbnails lies inside and has to be left out by the walk itself.
const WalkRules kDcim{{"/DCIM"}, {}};

// A phone with five media files of 505017 bytes in all, next to an empty staging folder. Both
// folders live as long as the object, so a second download on the same Phone finds what the first
// one left behind. The totals in the PLAN and DONE lines below come from these sizes: change one
// here and they must change too.
struct Phone {
  TempFolder phone;
  TempFolder staging;

  Phone() {
    write_file(phone / "DCIM/100APPLE/IMG_0001.HEIC", std::string(300'000, 'h'));
    write_file(phone / "DCIM/100APPLE/IMG_0001.MOV", std::string(200'000, 'm'));
    // The photo has 10 bytes and its edit file 7, so the last digits of a byte total tell which of
    // the two was fetched.
    write_file(phone / "DCIM/100APPLE/IMG_0002.JPG", "jpeg bytes");
    write_file(phone / "DCIM/100APPLE/IMG_0002.AAE", "sidecar");
    write_file(phone / "DCIM/101APPLE/VID_0003.MP4", std::string(5000, 'v'));
    write_file(phone / "DCIM/.thumbnails/t.jpg", "thumbnail");
    write_file(phone / "PhotoData/Photos.sqlite", "library");
  }
};

struct HelperRun {
  // No exit status of run_download, so a run that did not get that far cannot pass for one.
  int status = -1;
  std::vector<std::string> lines;

  // Needs the whole line to be equal, so a wrong size or path fails; starting() serves the lines
  // whose end carries free text.
  bool has(const std::string& line) const {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& l : lines) {
      // rfind from position 0 looks at the start of the line alone, so the prefix inside a file
      // name does not count.
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    }
    return found;
  }
};

// The default cancel flag is a temporary that lives until the call returns, which is enough
// because the run is over by then. Lines are gathered in the order they are printed, so tests may
// index them.
HelperRun download(DeviceSource& source, DownloadOptions options, const std::atomic<bool>& cancel = std::atomic<bool>{}) {
  HelperRun run;
  ProgressLines lines([&](const std::string& line) { run.lines.push_back(line); });
  run.status = run_download(source, kDcim, options, lines, cancel);
  return run;
}

// Builds a fresh source for each call, so the faults hold for one run and the next call on the
// same phone can meet a healthy one. An output set in `options` is overwritten.
HelperRun download(const Phone& phone, DownloadOptions options = {}, LocalFaults faults = {}) {
  LocalFolderSource source(phone.phone.path(), faults);
  options.output = phone.staging.path();
  return download(source, options);
}

// Lists hidden files too, so a leftover .plimber-part fails a comparison. Directory iteration has
// no fixed order, hence the sort.
std::vector<fs::path> staged_files(const fs::path& staging) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(staging)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), staging));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DownloadRun, FetchesEveryMediaFileOfTheMediaAreaIntoItsDevicePath) {
  Phone phone;
  // An age of 400 days cannot be mistaken for the moment the copy is written, so the check below
  // fails unless the time is really carried over.
  fs::last_write_time(phone.phone / "DCIM/100APPLE/IMG_0002.JPG",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  HelperRun run = download(phone);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(staged_files(phone.staging.path()),
            (std::vector<fs::path>{"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0001.MOV", "DCIM/100APPLE/IMG_0002.AAE",
                                   "DCIM/100APPLE/IMG_0002.JPG", "DCIM/101APPLE/VID_0003.MP4"}));
  for (const char* name : {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0001.MOV", "DCIM/100APPLE/IMG_0002.AAE",
                           "DCIM/101APPLE/VID_0003.MP4"}) {
    EXPECT_EQ(read_file(phone.staging / name), read_file(phone.phone / name)) << name;
  }
  // The phone's modification time travels with the file: photos without metadata keep their day.
  struct stat on_phone {}, staged {};
  ::stat((phone.phone / "DCIM/100APPLE/IMG_0002.JPG").c_str(), &on_phone);
  ::stat((phone.staging / "DCIM/100APPLE/IMG_0002.JPG").c_str(), &staged);
  // st_mtime holds whole seconds; fractions of a second are not compared.
  EXPECT_EQ(staged.st_mtime, on_phone.st_mtime);

  // 300000 + 200000 + 10 + 7 + 5000 = 505017; the thumbnail and the library are in neither number.
  EXPECT_TRUE(run.has("PLAN: media=5 bytes=505017"));
  EXPECT_TRUE(run.has("STARTED: 300000 /DCIM/100APPLE/IMG_0001.HEIC"));
  EXPECT_TRUE(run.has("DOWNLOADED: 300000 /DCIM/100APPLE/IMG_0001.HEIC"));
  EXPECT_TRUE(run.has("DOWNLOADED: 200000 /DCIM/100APPLE/IMG_0001.MOV"));
  EXPECT_TRUE(run.has("SCANNING: /DCIM/101APPLE"));
  // The edit file comes right after its photo.
  EXPECT_EQ(run.starting("DOWNLOADED: ")[3], "DOWNLOADED: 7 /DCIM/100APPLE/IMG_0002.AAE");
  EXPECT_EQ(run.lines.back(), "DONE: media=5 downloaded=5 skipped_existing=0 skipped_imported=0 failed=0 bytes=505017");
}

TEST(DownloadRun, MediaFilterAndLimitChooseTheFiles) {
  struct Case {
    std::string media;
    std::optional<int64_t> limit;
    std::vector<fs::path> staged;
  };
  // With "photo" and 2, the HEIC and the JPG use up the limit and the AAE comes along: three
  // files. With "all" and 2, the HEIC and its MOV count one each, so the JPG and its AAE are not
  // reached. A limit of 0 means no files, unlike an absent limit.
  const Case cases[] = {
      // An edit file goes with its photo and is no file of the limit's.
      {"photo", std::nullopt, {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.AAE", "DCIM/100APPLE/IMG_0002.JPG"}},
      {"photo", 2, {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.AAE", "DCIM/100APPLE/IMG_0002.JPG"}},
      {"video", std::nullopt, {"DCIM/100APPLE/IMG_0001.MOV", "DCIM/101APPLE/VID_0003.MP4"}},
      {"all", 2, {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0001.MOV"}},
      {"video", 1, {"DCIM/100APPLE/IMG_0001.MOV"}},
      {"all", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media + " " + (c.limit ? std::to_string(*c.limit) : "-"));
    // A new phone for each case, because files staged by an earlier case would still be in the
    // listing.
    Phone phone;
    DownloadOptions options;
    options.media = c.media;
    options.limit = c.limit;
    HelperRun run = download(phone, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(staged_files(phone.staging.path()), c.staged);
    // The space after the count keeps 3 from matching 30. A plan line is expected for a limit of 0
    // as well: at() throws when there is none.
    EXPECT_EQ(run.starting("PLAN:").at(0).find("PLAN: media=" + std::to_string(c.staged.size()) + " "), 0u);
  }
}

// Sidecars travel with the primary of their item: downloaded when it is, listed as left out by
// the media choice when it is, and as no media when no photo or video of their stem is beside them.
TEST(DownloadRun, SidecarsFollowThePrimaryOfTheirItem) {
  struct Case {
    std::string media;
    std::vector<std::string> listed;  // "<state> <name>" in the order the walk hands them on
  };
  // IMG_0005 has a photo and a video, and its sidecars follow the photo: under "video" they are
  // media_choice although the MOV is fetched. IMG_0007 has only a video, so its sidecars follow
  // that. IMG_0006 has neither and stays not_media whatever the choice.
  const Case cases[] = {
      {"all",
       {"media IMG_0005.HEIC", "media IMG_0005.AAE", "media IMG_0005.HEIC.xmp", "media IMG_0005.MOV", "not_media IMG_0006.AAE",
        "media IMG_0007.MOV", "media IMG_0007.AAE", "media IMG_0007.THM"}},
      {"photo",
       {"media IMG_0005.HEIC", "media IMG_0005.AAE", "media IMG_0005.HEIC.xmp", "media_choice IMG_0005.MOV",
        "not_media IMG_0006.AAE", "media_choice IMG_0007.MOV", "media_choice IMG_0007.AAE", "media_choice IMG_0007.THM"}},
      {"video",
       {"media_choice IMG_0005.HEIC", "media_choice IMG_0005.AAE", "media_choice IMG_0005.HEIC.xmp", "media IMG_0005.MOV",
        "not_media IMG_0006.AAE", "media IMG_0007.MOV", "media IMG_0007.AAE", "media IMG_0007.THM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    TempFolder phone, staging;
    for (const char* name : {"IMG_0005.AAE", "IMG_0005.HEIC", "IMG_0005.HEIC.xmp", "IMG_0005.MOV", "IMG_0006.AAE",
                             "IMG_0007.AAE", "IMG_0007.MOV", "IMG_0007.THM"})
      write_file(phone / "DCIM/100APPLE" / name, name);
    LocalFolderSource source(phone.path());
    DownloadOptions options;
    options.output = staging.path();
    options.media = c.media;
    HelperRun run = download(source, options);
    EXPECT_EQ(run.status, 0);

    std::vector<std::string> listed, downloaded;
    for (const std::string& line : run.starting("LISTED: ")) {
      // "LISTED: <size> <mtime> <state> /DCIM/100APPLE/<name>"
      const size_t state = line.find(' ', line.find(' ', 8) + 1) + 1;
      // "LISTED: " takes 8 characters, so the search from 8 finds the space after the size, the
      // next one ends the time, and the state begins behind it. In "LISTED: 12 99 media
      // /DCIM/100APPLE/IMG_0005.HEIC" these are 10, 13 and 14, which gives "media IMG_0005.HEIC".
      listed.push_back(line.substr(state, line.find(' ', state) - state) + " " + line.substr(line.rfind('/') + 1));
    }
    EXPECT_EQ(listed, c.listed);
    std::vector<fs::path> expected;
    // The space in "media " keeps media_choice entries out; substr(6) then leaves the bare name.
    for (const std::string& entry : c.listed)
      if (entry.rfind("media ", 0) == 0) expected.push_back(fs::path("DCIM/100APPLE") / entry.substr(6));
    // The walk hands on the HEIC before its AAE, while staged_files() sorts by path.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(staged_files(staging.path()), expected);
  }
}

TEST(DownloadRun, ABrokenDownloadContinuesFromTheBreakOnTheNextRun) {
  Phone phone;
  std::string video(2'200'000, 'm');
  // A mark every 4096 bytes, 0 to 255 and then over again, makes places within a MiB differ. In a
  // video of equal bytes, a continuation joined at the wrong place would go unnoticed.
  for (size_t i = 0; i < video.size(); i += 4096) video[i] = static_cast<char>(i / 4096);
  write_file(phone.phone / "DCIM/100APPLE/IMG_0001.MOV", video);
  LocalFaults faults;
  // The break comes 451424 bytes into the second MiB. Those bytes did arrive and count in
  // bytes=1800000 (300000 + 1500000), although the partial copy loses them again.
  faults.break_at["/DCIM/100APPLE/IMG_0001.MOV"] = 1'500'000;
  HelperRun broken = download(phone, {}, faults);

  EXPECT_EQ(broken.status, 1);
  ASSERT_EQ(broken.starting("ERROR:").size(), 1u);
  EXPECT_EQ(broken.starting("ERROR:")[0].find("ERROR: /DCIM/100APPLE/IMG_0001.MOV: Связь с телефоном прервалась."), 0u);
  // The phone is gone: the files after it are not tried, the totals still come.
  EXPECT_EQ(broken.lines[broken.lines.size() - 3],
            "DONE: media=5 downloaded=1 skipped_existing=0 skipped_imported=0 failed=1 bytes=1800000");
  // Two lines follow DONE when the phone is lost, the last being the library's detail; that is why
  // DONE is looked for third from the end.
  EXPECT_EQ(broken.lines.back(), "Технические детали: connection broken (test fault)");
  // An unfinished file must not appear under its final name; what came of it waits under the
  // dotted part name.
  EXPECT_FALSE(fs::exists(phone.staging / "DCIM/100APPLE/IMG_0001.MOV"));
  // The chunk the failure came right after is cut off again: only the first MiB is known whole.
  EXPECT_EQ(fs::file_size(phone.staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 1u << 20);

  // Same phone and staging folder, now without the fault. The missing part is 2200000 - 1048576 =
  // 1151424 bytes; with 10 + 7 + 5000 for the other files the total is 1156441, so the bytes read
  // again for the check are not counted.
  HelperRun resumed = download(phone);
  EXPECT_EQ(resumed.status, 0);
  EXPECT_TRUE(resumed.has("SKIPPED_EXISTING: 300000 /DCIM/100APPLE/IMG_0001.HEIC"));
  EXPECT_TRUE(resumed.has("RETRY_INCOMPLETE: 2200000 /DCIM/100APPLE/IMG_0001.MOV"));
  // The kept MiB is read again for the check; then only what was missing, and the last two files.
  EXPECT_EQ(resumed.lines.back(),
            "DONE: media=5 downloaded=4 skipped_existing=1 skipped_imported=0 failed=0 bytes=1156441");
  // Compared inside EXPECT_TRUE so that a failure does not print two videos of 2.2 MB.
  EXPECT_TRUE(read_file(phone.staging / "DCIM/100APPLE/IMG_0001.MOV") == video);
  EXPECT_FALSE(fs::exists(phone.staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"));
}

TEST(DownloadRun, AFailingOrVanishedFileIsReportedAndTheOthersStillCome) {
  Phone phone;
  LocalFaults faults;
  faults.break_at["/DCIM/100APPLE/IMG_0001.MOV"] = 1000;
  // Without this entry the break would count as the loss of the phone, as in the test above, and
  // end the run.
  faults.file_scope.insert("/DCIM/100APPLE/IMG_0001.MOV");
  faults.vanish.insert("/DCIM/100APPLE/IMG_0002.JPG");
  HelperRun run = download(phone, {}, faults);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.starting("ERROR:").size(), 2u);
  // Errors come in walk order: the MOV is first, the vanished JPG second.
  EXPECT_EQ(run.starting("ERROR:")[1].find("ERROR: /DCIM/100APPLE/IMG_0002.JPG: Файл пропал с телефона."), 0u);
  EXPECT_TRUE(fs::exists(phone.staging / "DCIM/101APPLE/VID_0003.MP4"));
  // 300000 + 1000 + 7 + 5000 = 306007: the 1000 bytes before the break count, and the edit file is
  // fetched even though its photo has vanished.
  EXPECT_EQ(run.lines.back(), "DONE: media=5 downloaded=3 skipped_existing=0 skipped_imported=0 failed=2 bytes=306007");
}

TEST(DownloadRun, ACopyOfAnotherSizeInStagingIsFetchedAgainFromTheStart) {
  Phone phone;
  // 26 bytes against the phone's 10. The copy has its final name but the wrong size, so it is
  // replaced and not continued; none of its longer text may remain.
  write_file(phone.staging / "DCIM/100APPLE/IMG_0002.JPG", "an older edit of the photo");
  HelperRun run = download(phone);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.has("RETRY_INCOMPLETE: 10 /DCIM/100APPLE/IMG_0002.JPG"));
  EXPECT_EQ(read_file(phone.staging / "DCIM/100APPLE/IMG_0002.JPG"), "jpeg bytes");
}

TEST(DownloadRun, APartialCopyOfFullLengthOnlyNeedsItsRename) {
  // Stopped between the last byte and the rename: nothing has to cross the cable again.
  Phone phone;
  // The part file already has the 10 bytes the phone announces, and they match the phone's, so the
  // check of its end passes.
  write_file(phone.staging / "DCIM/100APPLE/.IMG_0002.JPG.plimber-part", "jpeg bytes");
  DownloadOptions options;
  options.media = "photo";
  options.limit = 2;
  HelperRun run = download(phone, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.has("RETRY_INCOMPLETE: 10 /DCIM/100APPLE/IMG_0002.JPG"));
  EXPECT_TRUE(run.has("DOWNLOADED: 10 /DCIM/100APPLE/IMG_0002.JPG"));
  // The JPG counts as downloaded but adds nothing to the bytes: 300000 for the HEIC and 7 for the
  // AAE.
  EXPECT_EQ(run.lines.back(), "DONE: media=3 downloaded=3 skipped_existing=0 skipped_imported=0 failed=0 bytes=300007");
  EXPECT_FALSE(fs::exists(phone.staging / "DCIM/100APPLE/.IMG_0002.JPG.plimber-part"));
}

TEST(DownloadRun, FilesInTheSkipManifestAreNotFetchedAndDoNotCountAgainstTheLimit) {
  Phone phone;
  // The backend's manifest: lower-case staging keys, each also with size 0; CR LF from Windows too.
  write_file(phone.staging / ".nolika-known-iphone.txt",
             "/dcim/100apple/img_0001.heic|300000\r\n/dcim/100apple/img_0001.heic|0\r\n"
             "/dcim/100apple/img_0001.mov|1\n/dcim/100apple/img_0001.mov|0");
  DownloadOptions options;
  options.skip_manifest = phone.staging / ".nolika-known-iphone.txt";
  // The HEIC is known and does not use up the limit, so the MOV and the JPG do; the AAE comes with
  // its photo and the MP4 is not reached.
  options.limit = 2;
  HelperRun run = download(phone, options);

  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.has("SKIPPED_IMPORTED: 300000 /DCIM/100APPLE/IMG_0001.HEIC"));
  // The plan includes the known file: 300000 + 200000 + 10 + 7 = 500017. The DONE line below has
  // 300000 less, as the HEIC is not fetched.
  EXPECT_TRUE(run.has("PLAN: media=4 bytes=500017"));
  // The video's size differs from the journal's: it is a different file and is fetched.
  EXPECT_TRUE(run.has("DOWNLOADED: 200000 /DCIM/100APPLE/IMG_0001.MOV"));
  EXPECT_EQ(run.lines.back(), "DONE: media=4 downloaded=3 skipped_existing=0 skipped_imported=1 failed=0 bytes=200017");
  EXPECT_FALSE(fs::exists(phone.staging / "DCIM/100APPLE/IMG_0001.HEIC"));
}

TEST(DownloadRun, StoppingLeavesThePartialCopyAndEndsWith143) {
  Phone phone;
  LocalFaults faults;
  faults.stall_at["/DCIM/100APPLE/IMG_0001.HEIC"] = 100'000;
  LocalFolderSource source(phone.phone.path(), faults);
  DownloadOptions options;
  options.output = phone.staging.path();
  std::atomic<bool> cancel{false};
  // The stop comes while the phone is silent in the middle of the first file.
  const fs::path partial = phone.staging / "DCIM/100APPLE/.IMG_0001.HEIC.plimber-part";
  // Until the part file exists, file_size() sets `ec` and returns the largest value, so the loop
  // goes on. It ends at exactly the size given to stall_at; the two numbers must stay the same or
  // join() waits forever.
  std::thread stopper([&] {
    std::error_code ec;
    while (fs::file_size(partial, ec) != 100'000u) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.store(true);
  });
  // The time-out keeps its default of 600 seconds, so the flag is what ends this run.
  HelperRun run = download(source, options, cancel);
  stopper.join();

  // 143 is 128 + 15, the number of SIGTERM.
  EXPECT_EQ(run.status, 143);
  EXPECT_TRUE(run.starting("DONE:").empty());
  EXPECT_TRUE(run.starting("DOWNLOADED:").empty());
  // A stop keeps the unfinished chunk, unlike a broken connection, which cuts it off.
  EXPECT_EQ(fs::file_size(phone.staging / "DCIM/100APPLE/.IMG_0001.HEIC.plimber-part"), 100'000u);
}

TEST(DownloadRun, APhoneSilentForTheTimeOutEndsTheDownloadAndKeepsWhatCame) {
  Phone phone;
  LocalFaults faults;
  faults.stall_at["/DCIM/100APPLE/IMG_0001.MOV"] = 50'000;
  DownloadOptions options;
  // One second keeps the test short: the run really waits this long on the stalled file.
  options.timeout_seconds = 1;
  HelperRun run = download(phone, options, faults);

  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.starting("ERROR:").size(), 1u);
  EXPECT_NE(run.starting("ERROR:")[0].find("/DCIM/100APPLE/IMG_0001.MOV: Телефон перестал отвечать"), std::string::npos);
  // 300000 + 50000 = 350000; the files after the silent one are not tried and not counted as
  // failed.
  EXPECT_EQ(run.starting("DONE:").at(0),
            "DONE: media=5 downloaded=1 skipped_existing=0 skipped_imported=0 failed=1 bytes=350000");
  EXPECT_TRUE(fs::exists(phone.staging / "DCIM/100APPLE/IMG_0001.HEIC"));
  // Silence does not cut the partial copy either: all 50000 bytes stay for the next run.
  EXPECT_EQ(fs::file_size(phone.staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 50'000u);
}

TEST(DownloadRun, NamesWithLineBreaksCannotForgeProgressLines) {
  Phone phone;
  // The name ends in .JPG, so the walk takes it as a photo; printed as it is, its second half
  // would read as a DONE line.
  write_file(phone.phone / "DCIM/100APPLE/a\nDONE: media=0 downloaded=0.JPG", "x");
  HelperRun run = download(phone);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.starting("DONE:").size(), 1u);
  // The line break is printed as U+FFFD. The literal is split because D is a hex digit and would
  // otherwise be read as part of the \xBD escape.
  EXPECT_TRUE(run.has("DOWNLOADED: 1 /DCIM/100APPLE/a\xEF\xBF\xBD" "DONE: media=0 downloaded=0.JPG"));
  // Only the printed line is changed; the staged file keeps the phone's name.
  EXPECT_TRUE(fs::exists(phone.staging / "DCIM/100APPLE/a\nDONE: media=0 downloaded=0.JPG"));
}

// App caches, game data and thumbnails are never the family's photos, wherever a phone keeps
// them: every helper's walk leaves them out, whatever its roots.
TEST(DownloadRun, AppFoldersAndHiddenFoldersAreNeverWalked) {
  TempFolder phone;
  TempFolder staging;
  // Pictures/Android is kept: a folder is not left out merely for being called Android.
  const std::vector<std::string> kept = {"Internal storage/DCIM/Camera/IMG_1.jpg", "Internal storage/Pictures/Android/IMG_3.jpg",
                                         "SD card/DCIM/IMG_2.jpg"};
  for (const std::string& file : kept) write_file(phone / file, "photo");
  // The app folders appear below a storage and directly at the root, and once as "Data", so
  // neither depth nor case may matter.
  for (const char* cache : {"Internal storage/Android/data/com.game/cache/ad_banner.jpg",
                            "Internal storage/Android/obb/com.game/splash.jpg", "SD card/Android/Data/com.x/a.jpg",
                            "Android/data/b.jpg", "Internal storage/DCIM/.thumbnails/1.jpg",
                            "Internal storage/.hidden/secret.jpg"}) {
    write_file(phone / cache, "cache");
  }
  LocalFolderSource source(phone.path());
  DownloadOptions options;
  options.output = staging.path();
  HelperRun run;
  ProgressLines lines([&](const std::string& line) { run.lines.push_back(line); });
  // Called directly because download() is bound to kDcim, and this test needs a walk from the
  // root.
  EXPECT_EQ(run_download(source, WalkRules{{"/"}, {}}, options, lines, std::atomic<bool>{}), 0);
  std::vector<fs::path> expected(kept.begin(), kept.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(staged_files(staging.path()), expected);
}

TEST(DownloadRun, ABusyPhoneIsAPhoneWideFailure) {
  TempFolder folder;
  LocalFaults faults;
  faults.busy = true;
  try {
    // The constructor already opens the phone and throws, so a helper has to create its source
    // inside the body given to run_helper_command.
    LocalFolderSource source(folder.path(), faults);
    FAIL() << "opened a busy phone";
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.scope, DeviceError::Scope::device);
  }
}

}  // namespace
}  // namespace device_import
