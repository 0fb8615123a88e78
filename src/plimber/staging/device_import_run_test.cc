/*
 * Runs run_device_import end to end with a small helper program in place of a real phone download.
 * The fixture makes a fresh folder holding a "phone", an archive and a temporary directory; a test
 * fills the phone, runs a variant, then compares the thrown text, the progress lines, the sessions
 * in the journal and the files left in the archive and in staging. The progress callback records
 * each line and then calls an optional hook, which is how a test acts in the middle of a run.
 * Recorded lines pile up until cleared, so a test that asks for the last run's staging folder must
 * clear them between runs.
 */
#include "plimber/staging/device_import_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "plimber/common/errors.h"
#include "plimber/common/text.h"
#include "plimber/staging/device_variant_rows.h"
#include "plimber/staging/staging_resume.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/import_store.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Ends with a slash because fixture names are appended to it directly.
const std::string kMedia = std::string(NOLIKA_FIXTURES_DIR) + "/media/";
const std::string kFakeDownload = std::string(NOLIKA_TEST_HELPERS_DIR) + "/staging/fake-download";

// A type of its own lets the tests tell a failure thrown through the variant's raise from one that
// comes from the engine or the command runner.
class FakeDeviceError : public Error {
 public:
  using Error::Error;
};

// Lists regular files in path order, without the archive's own .plimber data, so that a test can
// compare photos alone. A folder that does not exist gives an empty list instead of an exception.
std::vector<fs::path> files_below(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // On an error both the constructor and increment(ec) leave the end iterator, so the walk stops
  // quietly and returns what it has collected so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The text is looked for in the whole path, so Archive/.plimber/lock is left out together with
    // anything else below a name that starts with .plimber.
    if (it->is_regular_file() && it->path().string().find("/.plimber") == std::string::npos)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The padding makes text order equal number order for 0 to 99: 9 gives readme-09.txt, which sorts
// before readme-10.txt. The sorted sample of the no-media test depends on it.
std::string fmt_name(int i) { return (i < 10 ? "readme-0" : "readme-") + std::to_string(i) + ".txt"; }

// Drops the folders, so tests need not spell out where the archive files a photo. The order stays
// that of the full paths, not of the names, which is why archives with two photos are compared
// unordered.
std::vector<std::string> names_of(const std::vector<fs::path>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename().string());
  return names;
}

// Members are built anew for each test, so no journal, staging folder or recorded line passes from
// one test to another.
class DeviceImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder may be reached through a link, while the run works with the resolved
    // archive path. Resolving it here lets the session's archive_path and the staging lines be
    // compared as plain text.
    dir_ = fs::canonical(temp_.path());
    host_.os = Os::linux;
    // Staging roots are derived from the host, so they land inside the test's folder, and removing
    // this directory is enough to forget earlier downloads.
    host_.temp_dir = dir_ / "tmp";
    host_.env = process_environment();
    archive_ = dir_ / "Archive";
    phone_ = dir_ / "phone";
    fs::create_directories(phone_);
    fs::create_directories(host_.temp_dir);
  }

  void phone_has(const std::string& name, const std::string& fixture) {
    // copy_file throws when the target exists, so each name can be put on the phone once per test.
    fs::copy_file(kMedia + fixture, phone_ / name);
  }
  void phone_has_text(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // run reads it.
    std::ofstream(phone_ / name) << text;
  }

  // A variant whose helper copies the phone folder into the staging folder.
  DeviceVariant variant(std::string mode = "ok", int after = 0) {
    DeviceVariant v;
    v.staging_root = StagingRoot::android;
    v.session_source_type = "android";
    v.session_source_path = "Fake Phone";
    v.stable_source_type = "android";
    return with_fake_helper(std::move(v), mode, after);
  }

  // A row of the variant table with the stand-in helper, its texts and a search line.
  DeviceVariant with_fake_helper(DeviceVariant v, std::string mode = "ok", int after = 0) {
    // Replaces the download, the texts, the search lines and the raise function. The row keeps its
    // session names, staging root and manifest settings, which are what the row tests check.
    v.search_lines = [](size_t) { return std::vector<std::string>{"Ищу телефон..."}; };
    // The mode and count are captured by value because the variant outlives this call. The fixture
    // is captured by pointer, so the variant must not outlive the test.
    v.download = [this, mode, after](const DownloadRequest& d) {
      Command command = {kFakeDownload, d.staging.string(), phone_.string()};
      // In "ok" mode the helper gets two arguments and the count is ignored. variant("fail-after",
      // 2) runs the helper with the staging folder, the phone folder, "fail-after" and "2".
      if (mode != "ok") {
        command.push_back(mode);
        command.push_back(std::to_string(after));
      }
      return d.stream(command);
    };
    // The partial block comes last and is empty when no media was rescued, so the end of the text
    // shows which of the two happened.
    v.download_failure_text = [](const CommandResult& result, const ImportSummary& partial) {
      return command_error("Не удалось скачать файлы с телефона.", result.command, result) +
             partial_result_block(partial);
    };
    v.no_media_text = "Файлы с телефона скачались, но фото/видео среди них нет.";
    v.raise = [](const std::string& text) { throw FakeDeviceError(text); };
    return v;
  }

  DeviceImportRequest request() {
    DeviceImportRequest r;
    r.archive = archive_;
    // The line is stored before the hook runs, so the hook finds it in lines_. The callback is
    // called on the run's own thread, so the run stands still at that line until the hook returns.
    r.progress = [this](const std::string& line) {
      lines_.push_back(line);
      if (on_line_) on_line_(line);
    };
    return r;
  }

  std::vector<ImportSession> sessions() {
    // Opens the journal afresh after the run, so the tests see what was written to disk and not
    // the state of the run's own objects.
    ImportStore store(archive_);
    return store.list_sessions(-1);
  }
  // Fits variants on the Android staging root, such as variant(). The test over all rows builds
  // the path from each row's root instead.
  fs::path key_folder() { return android_staging_root(host_) / archive_key(archive_); }
  // The staging folder named by the first line of the last run.
  std::string staging_of_last_run() {
    // Needs at least one recorded line, and lines_ cleared before the run, or an earlier run's
    // folder comes back. Cutting after the first ": " works for both openings, the new folder's
    // and the resumed folder's.
    const std::string& first = lines_.front();
    return first.substr(first.find(": ") + 2);
  }

  nolika_test::TempFolder temp_;
  fs::path dir_;
  Host host_;
  fs::path archive_;
  fs::path phone_;
  std::vector<std::string> lines_;
  // Empty unless a test sets it. It often captures locals by reference, so no run may start after
  // those locals are gone.
  std::function<void(const std::string&)> on_line_;
};

TEST_F(DeviceImportRunTest, SuccessfulRunImportsEverythingAndCleansUp) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.MOV", "mov-creationdate.mov");
  phone_has_text("notes.txt", "not media");

  auto outcome = run_device_import(host_, variant(), request());

  // The text file counts as seen but not as media, hence 3 and 2. It is not archived and goes away
  // with the staging folder.
  EXPECT_EQ(outcome.summary.total_seen, 3);
  EXPECT_EQ(outcome.summary.media_found, 2);
  EXPECT_EQ(outcome.summary.imported, 2);
  EXPECT_THAT(outcome.output, StartsWith("DEVICE: Fake phone\n"));
  // The helper's output is trimmed, so its last line has no newline after it.
  EXPECT_THAT(outcome.output, EndsWith("bytes=0"));

  ASSERT_FALSE(lines_.empty());
  EXPECT_THAT(lines_.front(), StartsWith("Временная папка: " + key_folder().string() + "/"));
  const std::string staging = lines_.front().substr(std::string("Временная папка: ").size());
  EXPECT_EQ(lines_[1], "Ищу телефон...");
  EXPECT_THAT(lines_, Contains("DEVICE: Fake phone"));
  EXPECT_THAT(lines_, Contains("Раскладываю скачанные файлы по архиву..."));
  EXPECT_EQ(lines_.back(), "Временная папка очищена.");

  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(fs::is_directory(key_folder()));  // key folders are never removed by runs
  EXPECT_THAT(names_of(files_below(archive_)),
              ::testing::UnorderedElementsAre("IMG_0001.JPG", "IMG_0002.MOV"));

  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "completed");
  EXPECT_EQ(all[0].source_type, "android");
  EXPECT_EQ(all[0].source_path, "Fake Phone");
  EXPECT_EQ(all[0].archive_path, archive_.string());
  EXPECT_EQ(all[0].staging_path, staging);
  EXPECT_EQ(all[0].media_found, 2);
  EXPECT_EQ(all[0].imported, 2);
  EXPECT_EQ(all[0].error_text, "");
}

TEST_F(DeviceImportRunTest, BrokenDownloadRescuesWhatArrivedAndTheNextRunResumes) {
  // Name order: the text file and the first photo arrive, then the phone goes away.
  phone_has_text("0-notes.txt", "not media");
  // With a count of 2 the notes and this photo are copied, and the helper fails on IMG_0002.JPG.
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.JPG", "jpeg-create-date.jpg");

  std::string failure;
  try {
    run_device_import(host_, variant("fail-after", 2), request());
    // FAIL leaves the test at once, so the checks below do not run on an empty failure text.
    FAIL() << "the run succeeded";
  } catch (const FakeDeviceError& e) {
    failure = e.what();
  }
  EXPECT_THAT(failure, StartsWith("Не удалось скачать файлы с телефона.\nКод: 3\nКоманда: " + kFakeDownload));
  EXPECT_THAT(failure, HasSubstr("\n\nDEVICE: Fake phone\n"));
  EXPECT_THAT(failure, HasSubstr("ERROR: /DCIM/IMG_0002.JPG phone went away"));
  EXPECT_THAT(failure,
              EndsWith("ERROR: /DCIM/IMG_0002.JPG phone went away\n\nЧастично разложено:\n"
                       "Всего файлов: 2\nФото и видео: 1\nНовых: 1\nДубликатов: 0\nИмпортировано: 1"));
  const std::string staging = lines_.front().substr(std::string("Временная папка: ").size());
  // The rescue after a failed download does not announce itself with the line of the normal import
  // step.
  EXPECT_THAT(lines_, ::testing::Not(Contains("Раскладываю скачанные файлы по архиву...")));

  // The new photo is in the archive and the session; the rest waits in the staging folder.
  EXPECT_THAT(names_of(files_below(archive_)), ::testing::ElementsAre("IMG_0001.JPG"));
  EXPECT_THAT(names_of(files_below(staging)), ::testing::ElementsAre("0-notes.txt"));
  auto first = sessions();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].status, "error");
  EXPECT_EQ(first[0].error_text, failure);
  EXPECT_EQ(first[0].imported, 1);
  EXPECT_EQ(first[0].media_found, 1);
  EXPECT_EQ(first[0].staging_path, staging);
  {
    ImportStore store(archive_);
    // Rescued files are recorded under the failed session itself. The text file gets no entry,
    // although it was counted as seen.
    auto files = store.list_session_files(first[0].id);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].file_name, "IMG_0001.JPG");
  }

  // The next run continues in the same folder; the helper sees the text file already there.
  lines_.clear();
  auto outcome = run_device_import(host_, variant(), request());
  EXPECT_EQ(lines_.front(), "Продолжаю с временной папки: " + staging);
  // The 9 is the size of the text "not media", the file that stayed in staging after the first
  // run.
  EXPECT_THAT(lines_, Contains(::testing::StartsWith("SKIPPED_EXISTING: 9 /DCIM/0-notes.txt")));
  EXPECT_EQ(lines_.back(), "Временная папка очищена.");
  // IMG_0001.JPG was moved out of staging by the rescue but is still on the phone, so it is
  // downloaded again and found to be a duplicate. IMG_0002.JPG is the one new file.
  EXPECT_EQ(outcome.summary.new_files, 1);
  EXPECT_EQ(outcome.summary.duplicates, 1);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_THAT(names_of(files_below(archive_)),
              ::testing::UnorderedElementsAre("IMG_0001.JPG", "IMG_0002.JPG"));

  auto both = sessions();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].status, "completed");
  EXPECT_EQ(both[0].staging_path, staging);
}

TEST_F(DeviceImportRunTest, BrokenDownloadWithoutMediaHasNoPartialBlock) {
  phone_has_text("0-notes.txt", "not media");
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  try {
    // With a count of 1 just the text file arrives. The rescue then sees one file and no media, so
    // the failure text ends with the helper's own last line.
    run_device_import(host_, variant("fail-after", 1), request());
    FAIL() << "the run succeeded";
  } catch (const FakeDeviceError& e) {
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("Частично разложено")));
    EXPECT_THAT(e.what(), EndsWith("phone went away"));
  }
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "error");
  EXPECT_EQ(all[0].media_found, 0);
  EXPECT_EQ(all[0].total_seen, 1);
}

TEST_F(DeviceImportRunTest, DownloadWithoutMediaFailsWithASortedSampleAndRemovesTheFolder) {
  // The files are created from 31 down to 0, so the order of the sample must come from sorting and
  // not from the order of creation.
  for (int i = 31; i >= 0; --i) phone_has_text(fmt_name(i), "text");
  std::string failure;
  try {
    run_device_import(host_, variant(), request());
    FAIL() << "the run succeeded";
  } catch (const FakeDeviceError& e) {
    failure = e.what();
  }
  std::string sample;
  // The sample stops at its limit of 30: names 00 to 29 are shown, 30 and 31 are not, while the
  // session still counts all 32. Paths are relative to the staging folder, hence the DCIM/ in
  // front.
  for (int i = 0; i < 30; ++i) sample += (i ? "\n" : "") + std::string("DCIM/") + fmt_name(i);
  EXPECT_THAT(failure,
              StartsWith("Файлы с телефона скачались, но фото/видео среди них нет.\nDEVICE: Fake phone\n"));
  EXPECT_THAT(failure, EndsWith("bytes=0\n\nФайлы во временной папке:\n" + sample));

  const std::string staging = lines_.front().substr(std::string("Временная папка: ").size());
  // A finished download without media is not kept for the next run, unlike one that broke off.
  EXPECT_FALSE(fs::exists(staging));
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "error");
  EXPECT_EQ(all[0].error_text, failure);
  EXPECT_EQ(all[0].total_seen, 32);
}

TEST_F(DeviceImportRunTest, CancelFinishesTheSessionAsStopped) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.JPG", "jpeg-create-date.jpg");
  struct Case {
    const char* when;  // the line that raises the flag
    const char* mode;  // how the helper behaves
    int64_t imported;  // what the session then holds
  };
  // While the helper is silent (the runner stops it), and once the engine has begun.
  const std::vector<Case> cases = {
      {"DOWNLOADED: ", "hang-after", 0},
      {"Раскладываю скачанные файлы по архиву...", "ok", 0},
  };
  for (const auto& c : cases) {
    // Without a fresh archive the second case would find two sessions, and without a fresh
    // temporary directory it would resume the first case's folder.
    fs::remove_all(archive_);
    fs::remove_all(host_.temp_dir);
    lines_.clear();
    std::atomic<bool> cancel{false};
    // The hook and the request both refer to this iteration's flag, so both are set again before
    // each run. rfind with position 0 tests for a prefix, which lets "DOWNLOADED: " match whatever
    // file name follows.
    on_line_ = [&](const std::string& line) {
      if (line.rfind(c.when, 0) == 0) cancel = true;
    };
    auto r = request();
    r.cancel_event = &cancel;
    try {
      run_device_import(host_, variant(c.mode, 1), r);
      // ADD_FAILURE does not leave the test, so the session is still checked and the other case
      // still runs.
      ADD_FAILURE() << c.when << ": not cancelled";
    } catch (const ImportCancelled& e) {
      EXPECT_STREQ(e.what(), "Импорт остановлен пользователем.");
    }
    auto all = sessions();
    ASSERT_EQ(all.size(), 1u) << c.when;
    EXPECT_EQ(all[0].status, "stopped") << c.when;
    EXPECT_EQ(all[0].error_text, "Импорт остановлен пользователем.");
    // Photos had arrived in both cases, yet the stopped session counts none of them as imported.
    EXPECT_EQ(all[0].imported, c.imported);
    // The download is kept for the next run.
    EXPECT_TRUE(folder_has_files(all[0].staging_path)) << c.when;
    EXPECT_THAT(lines_, ::testing::Not(Contains("Временная папка очищена.")));
  }
}

TEST_F(DeviceImportRunTest, FailedPreconditionsLeaveNoSessionAndNoFolder) {
  auto v = variant();
  // The checks come before anything is created or reported: a failure here leaves no archive
  // folder, no staging root and no progress line.
  v.check_preconditions = [] { throw FakeDeviceError("Нет помощника."); };
  EXPECT_THROW(run_device_import(host_, v, request()), FakeDeviceError);
  EXPECT_FALSE(fs::exists(archive_));
  EXPECT_FALSE(fs::exists(android_staging_root(host_)));
  EXPECT_THAT(lines_, IsEmpty());
}

TEST_F(DeviceImportRunTest, HelperThatCannotStartEndsTheSessionAsError) {
  auto v = variant();
  v.download = [](const DownloadRequest& d) { return d.stream({"/nonexistent/helper"}); };
  // The runner's exception reaches the caller with its own type instead of going through the
  // variant's raise, and the session is still finished with its text.
  EXPECT_THROW(run_device_import(host_, v, request()), CommandStartError);
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "error");
  EXPECT_THAT(all[0].error_text, HasSubstr("/nonexistent/helper"));
}

TEST_F(DeviceImportRunTest, SkipManifestIsWrittenUnlessFullCheck) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.JPG", "jpeg-create-date.jpg");
  auto windows_like = [&] {
    auto v = variant();
    v.session_source_type = "android_windows";
    v.skip_manifest = ANDROID_SKIP_MANIFEST;
    v.resume_message_test = ResumeMessageTest::has_files;
    v.search_lines = [](size_t known) {
      std::vector<std::string> lines;
      if (known > 0) lines.push_back("Уже в журнале: " + std::to_string(known) + " файлов.");
      return lines;
    };
    return v;
  };
  // This run fills the journal; without it the manifest of the next run would have no keys to
  // hold.
  run_device_import(host_, windows_like(), request());

  // The journal now knows both files: the next run writes them into its manifest before the
  // download, and the manifest alone does not make the folder count as resumed.
  std::string manifest_seen;
  auto v = windows_like();
  // The copy must be taken before v.download is replaced, or the wrapper would call itself without
  // end.
  auto plain_download = v.download;
  v.download = [&](const DownloadRequest& d) {
    EXPECT_EQ(d.skip_manifest, d.staging / ANDROID_SKIP_MANIFEST);
    // The manifest is read inside the download step because the staging folder is gone once the
    // run has succeeded.
    std::ifstream in(*d.skip_manifest);
    manifest_seen.assign(std::istreambuf_iterator<char>(in), {});
    return plain_download(d);
  };
  lines_.clear();
  run_device_import(host_, v, request());
  EXPECT_THAT(lines_[0], StartsWith("Временная папка: "));
  EXPECT_EQ(lines_[1], "Уже в журнале: 2 файлов.");
  EXPECT_THAT(manifest_seen, HasSubstr("/dcim/img_0001.jpg|"));
  // The two known files give four lines in all, and the last one has no newline after it: 4 - 1 =
  // 3.
  EXPECT_EQ(std::count(manifest_seen.begin(), manifest_seen.end(), '\n'), 3);  // 4 lines

  auto full = windows_like();
  full.download = [&](const DownloadRequest& d) {
    EXPECT_EQ(d.skip_manifest, std::nullopt);
    // On a full check the folder must be entirely empty at this point, which also rules out a
    // manifest that was written but not passed on.
    EXPECT_FALSE(folder_has_entries(d.staging));
    return plain_download(d);
  };
  auto r = request();
  r.full_check = true;
  lines_.clear();
  run_device_import(host_, full, r);
  EXPECT_THAT(lines_, ::testing::Not(Contains(StartsWith("Уже в журнале"))));
}

TEST_F(DeviceImportRunTest, EngineFailureAfterTheDownloadEndsTheSessionAsErrorAndKeepsTheFolder) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  // The photo's year folder cannot be created: a file has its name.
  fs::create_directories(archive_);
  std::ofstream(archive_ / "2021") << "in the way";
  std::string failure;
  try {
    run_device_import(host_, variant(), request());
    FAIL() << "the run succeeded";
  } catch (const Error& e) {
    failure = e.what();
  }
  EXPECT_THAT(lines_, Contains("Раскладываю скачанные файлы по архиву..."));
  EXPECT_THAT(lines_, ::testing::Not(Contains("Временная папка очищена.")));
  auto all = sessions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "error");
  EXPECT_EQ(all[0].error_text, failure);
  // The file that failed is not counted, so the error session holds zeros although the download
  // succeeded.
  EXPECT_EQ(all[0].total_seen, 0);
  EXPECT_EQ(all[0].media_found, 0);
  EXPECT_EQ(all[0].imported, 0);
  // The photo stays in staging, so the next run can continue from it once the obstacle is gone.
  EXPECT_THAT(names_of(files_below(staging_of_last_run())), ::testing::ElementsAre("IMG_0001.JPG"));
}

// Each row's session names and staging root, and the folders a broken-off run leaves to the next
// run of another row: the iPhone rows share one root, the Android rows the other.
TEST_F(DeviceImportRunTest, RowsNameTheirSessionsAndShareStagingFoldersByRoot) {
  struct Case {
    DeviceVariantRow first, second;
    bool resumed;
  };
  using R = DeviceVariantRow;
  const std::vector<Case> cases = {
      {R::iphone_macos, R::iphone_windows, true},         {R::iphone_windows, R::iphone_macos, true},
      {R::android_mtp_macos, R::android_ptp_macos, true}, {R::android_windows, R::android_mtp_macos, true},
      {R::android_ptp_macos, R::android_windows, true},   {R::iphone_macos, R::android_mtp_macos, false},
      {R::android_windows, R::iphone_windows, false},     {R::iphone_linux, R::iphone_macos, true},
      {R::iphone_windows, R::iphone_linux, true},         {R::android_mtp_linux, R::android_ptp_linux, true},
      {R::android_windows, R::android_ptp_linux, true},   {R::android_mtp_linux, R::iphone_linux, false},
  };
  // The expected values are written out by hand instead of being read from the rows, so an
  // accidental change to a row fails here.
  struct Names {
    StagingRoot root;
    std::string type, path, stable;
  };
  auto names = [](DeviceVariantRow row) -> Names {
    // A new row needs a case here and pairs in the table above. Without a case it would get the
    // empty names returned below.
    switch (row) {
      case R::iphone_macos:
        return {StagingRoot::iphone, "iphone", "iPhone", "iphone"};
      case R::android_mtp_macos:
        return {StagingRoot::android, "android", "Android MTP", "android"};
      case R::android_ptp_macos:
        return {StagingRoot::android, "android", "Android PTP", "android"};
      case R::iphone_windows:
        return {StagingRoot::iphone, "iphone_windows", "Apple iPhone", "iphone"};
      case R::android_windows:
        return {StagingRoot::android, "android_windows", "Android MTP", "android"};
      case R::iphone_linux:
        return {StagingRoot::iphone, "iphone", "iPhone", "iphone"};
      case R::android_mtp_linux:
        return {StagingRoot::android, "android", "Android MTP", "android"};
      case R::android_ptp_linux:
        return {StagingRoot::android, "android", "Android PTP", "android"};
    }
    return {};
  };
  phone_has_text("0-notes.txt", "not media");
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.JPG", "jpeg-create-date.jpg");
  // A manifest key is the lower-case path on the phone, a bar and the size in bytes. The size is
  // taken from the phone's copy, so the key follows the fixture.
  const auto photo_key = "/dcim/img_0001.jpg|" + std::to_string(fs::file_size(phone_ / "IMG_0001.JPG"));

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.first) << " then " << static_cast<int>(c.second));
    fs::remove_all(archive_);
    fs::remove_all(host_.temp_dir);
    const Names first = names(c.first), second = names(c.second);

    lines_.clear();
    // The notes and the first photo arrive before the failure. The photo is rescued into the
    // archive and the notes stay behind, which gives the second run a folder to resume.
    EXPECT_THROW(
        run_device_import(host_, with_fake_helper(device_variant_row(c.first), "fail-after", 2), request()),
        FakeDeviceError);
    const std::string left = staging_of_last_run();
    EXPECT_EQ(fs::path(left).parent_path(), staging_root(host_, first.root) / archive_key(archive_));

    // The second run sees the manifest its row writes, holding what the first run rescued.
    std::optional<std::string> manifest;
    auto v = with_fake_helper(device_variant_row(c.second));
    auto plain_download = v.download;
    v.download = [&](const DownloadRequest& d) {
      if (d.skip_manifest) {
        std::ifstream in(*d.skip_manifest);
        manifest.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      return plain_download(d);
    };
    lines_.clear();
    run_device_import(host_, v, request());
    const std::string used = staging_of_last_run();
    EXPECT_EQ(fs::path(used).parent_path(), staging_root(host_, second.root) / archive_key(archive_));
    if (c.resumed) {
      EXPECT_EQ(lines_.front(), "Продолжаю с временной папки: " + left);
    } else {
      EXPECT_EQ(lines_.front(), "Временная папка: " + used);
      // A row on the other root must leave the first run's folder alone, so the notes are still in
      // it.
      EXPECT_TRUE(folder_has_files(left));
    }
    EXPECT_EQ(lines_.back(), "Временная папка очищена.");
    // These are the Windows and Linux rows. The three macOS rows write no manifest.
    const bool writes_manifest = c.second == R::iphone_windows || c.second == R::android_windows ||
                                 c.second == R::iphone_linux || c.second == R::android_mtp_linux ||
                                 c.second == R::android_ptp_linux;
    ASSERT_EQ(manifest.has_value(), writes_manifest);
    if (manifest) {
      // Known keys are chosen by the stable source type and not by the session's source type.
      // After an android_windows run an android_ptp_linux run knows the rescued photo, while an
      // iphone_windows run does not.
      if (first.stable == second.stable)
        EXPECT_THAT(*manifest, HasSubstr(photo_key + "\n"));
      else
        EXPECT_EQ(*manifest, "");
    }

    auto all = sessions();  // newest first
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].status, "error");
    EXPECT_EQ(all[1].source_type, first.type);
    EXPECT_EQ(all[1].source_path, first.path);
    EXPECT_EQ(all[1].staging_path, left);
    EXPECT_EQ(all[0].status, "completed");
    EXPECT_EQ(all[0].source_type, second.type);
    EXPECT_EQ(all[0].source_path, second.path);
    EXPECT_EQ(all[0].staging_path, used);
    // The photo the first run rescued is already in the archive.
    EXPECT_EQ(all[0].duplicates, 1);
    // Holds for every pair, resumed or not: the helper fetches both photos, the first is matched
    // against the archive and not against staging, and the second is new.
    EXPECT_EQ(all[0].imported, 1);
  }
}

TEST_F(DeviceImportRunTest, SampleOfANoMediaDownloadIncludesTheSkipManifest) {
  phone_has_text("notes.txt", "not media");
  try {
    run_device_import(host_, with_fake_helper(device_variant_row(DeviceVariantRow::android_windows)),
                      request());
    FAIL() << "the run succeeded";
  } catch (const FakeDeviceError& e) {
    // The manifest lies in the staging folder itself and comes first because a dot sorts before
    // the D of DCIM.
    EXPECT_THAT(e.what(),
                EndsWith("\n\nФайлы во временной папке:\n.nolika-known-android.txt\nDCIM/notes.txt"));
  }
  EXPECT_FALSE(fs::exists(staging_of_last_run()));
}

// A download that fails before any file arrived: the Linux rows take their manifest away with
// the failure, and no row leaves a staging folder that holds nothing downloaded (the next run
// writes its manifest anew).
TEST_F(DeviceImportRunTest, FailedLinuxDownloadsLeaveNoSkipManifestBehind) {
  // The photo is on the phone, but with a count of 0 the helper fails before copying it, so
  // nothing in the folder counts as downloaded.
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  struct Case {
    DeviceVariantRow row;
    const char* manifest;
    bool kept;
  };
  const std::vector<Case> cases = {
      {DeviceVariantRow::android_mtp_linux, ANDROID_SKIP_MANIFEST, false},
      {DeviceVariantRow::iphone_linux, IPHONE_SKIP_MANIFEST, false},
      {DeviceVariantRow::android_windows, ANDROID_SKIP_MANIFEST, false},
  };
  for (const auto& c : cases) {
    lines_.clear();
    EXPECT_THROW(run_device_import(host_, with_fake_helper(device_variant_row(c.row), "fail-after", 0), request()),
                 FakeDeviceError);
    const fs::path staging = staging_of_last_run();
    EXPECT_EQ(fs::exists(staging / c.manifest), c.kept) << static_cast<int>(c.row);
    EXPECT_FALSE(fs::exists(staging)) << static_cast<int>(c.row);
  }
}

}  // namespace
}  // namespace plimber

namespace plimber {
namespace {

// The archive is locked for the journal and the engine, never during the phone's download.
TEST_F(DeviceImportRunTest, HoldsTheArchiveForTheEngineStepButNotForTheDownload) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  DeviceVariant v = variant();
  // The starting text differs from the expected result, so the test also fails if the download
  // step is never reached.
  std::optional<std::string> during_download = "not asked";
  auto download = v.download;
  v.download = [&](const DownloadRequest& d) {
    during_download = ArchiveWriterLock::running_activity(archive_);
    return download(d);
  };
  std::optional<std::string> during_engine;
  // This line is reported by the import step itself, so the question is asked while that step is
  // at work.
  on_line_ = [&](const std::string& line) {
    if (starts_with(line, "Сканирую папку")) during_engine = ArchiveWriterLock::running_activity(archive_);
  };
  run_device_import(host_, v, request());
  EXPECT_EQ(during_download, std::nullopt);
  EXPECT_EQ(during_engine, "импорт с телефона");
  // The lock must be free again after the run, or the next import would be refused.
  EXPECT_EQ(ArchiveWriterLock::running_activity(archive_), std::nullopt);
}

TEST_F(DeviceImportRunTest, AnArchiveBusyWithAnotherWriterIsRefusedBeforeTheDownload) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  // Another writer's lock, as another process holds it.
  fs::create_directories(archive_ / ".plimber");
  // flock belongs to the open file and not to the process, so this descriptor blocks the run's own
  // attempt even though both are in one process.
  const int fd = ::open((archive_ / ".plimber" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // The refusal names the activity in the first line and the start time in the second, which is
  // why the expected text speaks of "импорт" and a beginning.
  const std::string record = "импорт\n" + std::to_string(std::time(nullptr)) + "\n1\n";
  ASSERT_EQ(::pwrite(fd, record.data(), record.size(), 0), static_cast<ssize_t>(record.size()));
  try {
    run_device_import(host_, variant(), request());
    // ADD_FAILURE instead of FAIL, so the descriptor is still closed below and the lock released.
    ADD_FAILURE() << "imported into a busy archive";
  } catch (const Error& busy) {
    EXPECT_THAT(busy.what(), StartsWith("Архив занят: сейчас идёт импорт (начат в "));
  }
  ::close(fd);
  // No line from the helper means the refusal came before the download, so nobody waits for a long
  // copy that could not be archived.
  EXPECT_THAT(lines_, ::testing::Not(Contains("DEVICE: Fake phone")));
  // The lock file created above does not show up here because files_below skips .plimber.
  EXPECT_THAT(files_below(archive_), IsEmpty());
}

}  // namespace
}  // namespace plimber
