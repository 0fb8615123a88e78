/*
 * Runs real folder imports end to end against a temporary source and archive, then checks what is
 * left: the archive's files, the progress lines, the returned summary and the journal's rows. Most
 * tests put fixtures into the source, call import_files through the fixture class with callbacks
 * that collect lines, and then open the journal anew to read sessions and files. Failures are
 * provoked from outside the engine, by a progress callback that deletes a file, a small tmpfs, a
 * database trigger or an unreadable link. Expected paths rest on the dates of the sample photos,
 * or on a modification time set by hand where a file carries no date of its own.
 */
#include "plimber/engine/import_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "plimber/common/errors.h"
#include "plimber/common/text.h"
#include "plimber/engine/engine_test_util.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/maintenance.h"
#include "plimber/store/import_store.h"

namespace plimber {
namespace {

using namespace engine_test;
using testing::ElementsAre;
using testing::HasSubstr;

// The trailing slash lets a file name be appended directly. Progress lines print the folder
// without it, so the tests cut it off there, with substr or with parent_path().
const std::string kDay = "2024/Май/2024-05-01/";  // day-red.jpg and day-green.jpg
const std::string kHeicDay = "2024/Май/2024-05-02/";

// Collects the progress lines of one run. The callbacks it hands out capture this object by
// pointer, so it must stay alive and in place until the import has returned.
struct Lines {
  std::vector<std::string> lines;
  ImportOptions options() {
    ImportOptions o;
    o.progress = [this](const std::string& line) { lines.push_back(line); };
    return o;
  }
  // Options whose stop check answers yes once the first file is on its way (its copy line,
  // printed as it begins; its progress line waits for its batch): that file is finished and
  // recorded, nothing after it.
  ImportOptions options_stopping_after_first_file() {
    ImportOptions o;
    // The callback reads the flag at each call, so a change made while the run is under way is
    // seen at the engine's next check.
    o.stop_check = [this] { return stop; };
    o.progress = [this](const std::string& line) {
      lines.push_back(line);
      // Both verbs are matched so that a copy and a move can be stopped alike. The flag is not
      // cleared again, so a stopped run needs a Lines object of its own.
      if (starts_with(line, "Копирую: ") || starts_with(line, "Перемещаю: ")) stop = true;
    };
    return o;
  }
  bool stop = false;
};

// Gives a test a fresh temporary folder with a source and an archive in it. Both folder names are
// Cyrillic, so the paths in these tests go through non-ASCII names even where the file names are
// plain.
class ImportTest : public testing::Test {
 public:
  // Public, like archive(), because the case tables call it through an ImportTest reference from
  // lambdas inside a derived test class, where protected members could not be reached that way.
  fs::path source() const { return temp_ / "Источник"; }
  fs::path archive() const { return temp_ / "Архив"; }
  const Host& host() const { return host_; }

 protected:
  ImportResult run_import(const ImportOptions& options) {
    return import_files(host_, source(), archive(), options);
  }
  ImportResult run_import(Lines& run) { return run_import(run.options()); }

  // Opens the journal anew on each call, so it sees what is stored in the archive and not the
  // state of a running import. The newest session comes first: after two runs, index 0 is the
  // second one.
  std::vector<ImportSession> sessions() { return ImportStore(archive()).list_sessions(-1); }

  // Must be declared before host_, whose initializer uses its path; members are initialized in the
  // order of declaration.
  TempDir temp_;
  Host host_ = linux_host(temp_.path());
};

TEST_F(ImportTest, FirstRunCopiesSecondRunFindsOnlyDuplicates) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  copy_fixture("engine/march.jpg", source() / "sub" / "IMG_0002.JPG");
  // A sidecar of no photo stays behind (one beside its photo travels with it: media_items_test).
  write_file(source() / "IMG_0009.AAE", "sidecar");
  write_file(source() / "notes.txt", "text");

  Lines first;
  const ImportResult result = run_import(first);
  // The fields are, in order: files seen, media found, ignored, new, duplicates, imported. Here
  // four files are seen, two are photos, the sidecar and the text are ignored, and both photos are
  // new and imported.
  EXPECT_EQ(result.summary, (ImportSummary{4, 2, 2, 2, 0, 2}));
  // The list is exact although the journal also lies in the archive, under .plimber. The March
  // photo comes first because 2023 sorts before 2024.
  EXPECT_THAT(files_under(archive()),
              ElementsAre("2023/Март/2023-03-15/IMG_0002.JPG", kDay + "IMG_0001.JPG"));
  EXPECT_EQ(read_file(archive() / kDay / "IMG_0001.JPG"), read_file(fixture("engine/day-red.jpg")));

  const std::string src = source().string(), arc = archive().string();
  // Speed and remaining time depend on the clock, so they are matched by shape only. Group 1 is
  // the file counter, 2 the percentage, 3 the bytes done with their unit, 6 the remaining time; 4
  // and 5 are just the units. The total is fixed: two photos of 473 bytes make 946.
  const std::regex progress(
      R"(Прогресс: (\d)/2 файлов, ([0-9.]+%), ([0-9.]+ (Б|КБ)) из 946 Б, скорость [0-9.]+ (Б|КБ|МБ|ГБ)/с, осталось (меньше минуты|\d+ сек)\.)");
  // Five lines for scan and plan, then two for each of the two files. An ASSERT, because the
  // checks below index into the list.
  ASSERT_EQ(first.lines.size(), 9u) << testing::PrintToString(first.lines);
  EXPECT_EQ(first.lines[0], "Сканирую папку: " + src);
  EXPECT_EQ(first.lines[1], "Сканирование готово: файлов 4, медиа 2, пропущено 2. Проверяю дубликаты...");
  EXPECT_EQ(first.lines[2], "Проверяю дубликаты: 2/2");
  EXPECT_EQ(first.lines[3], "План готов: фото и видео 2, новых 2, дубликатов 0.");
  EXPECT_EQ(first.lines[4], "К импорту: 2 файлов, 946 Б.");
  EXPECT_EQ(first.lines[5], "Копирую: IMG_0001.JPG -> " + arc + "/" + kDay.substr(0, kDay.size() - 1));
  std::smatch match;
  ASSERT_TRUE(std::regex_match(first.lines[6], match, progress)) << first.lines[6];
  EXPECT_EQ(match[1], "1");
  // The percentage goes by the numbers of this run: 473 of 946 bytes is 50.0% after the first of
  // two files.
  EXPECT_EQ(match[2], "50.0%");
  EXPECT_EQ(match[3], "473 Б");
  EXPECT_EQ(first.lines[7], "Копирую: IMG_0002.JPG -> " + arc + "/2023/Март/2023-03-15");
  ASSERT_TRUE(std::regex_match(first.lines[8], match, progress)) << first.lines[8];
  EXPECT_EQ(match[2], "100.0%");
  EXPECT_EQ(match[6], "меньше минуты");

  Lines second;
  const ImportResult again = run_import(second);
  // The same four files are seen again, but now nothing is new: both photos are known from the
  // journal, so new and imported are 0 and duplicates is 2.
  EXPECT_EQ(again.summary, (ImportSummary{4, 2, 2, 0, 2, 0}));
  EXPECT_EQ(again.items[0].status, "duplicate");
  EXPECT_THAT(second.lines, testing::IsSupersetOf({std::string("К импорту: 0 файлов, 0 Б."),
                                                   std::string("Пропускаю дубликат: IMG_0001.JPG"),
                                                   std::string("Пропускаю дубликат: IMG_0002.JPG")}));
  EXPECT_EQ(files_under(archive()).size(), 2u);

  const auto all = sessions();
  ASSERT_EQ(all.size(), 2u);
  // Index 0 is the second run, with two duplicates and no import; index 1 is the first run with
  // its two imported files.
  EXPECT_EQ(all[0].status, "completed");
  EXPECT_EQ(all[0].source_type, "folder");
  EXPECT_EQ(all[0].source_path, src);
  EXPECT_EQ(all[0].archive_path, arc);
  EXPECT_EQ(all[0].duplicates, 2);
  EXPECT_EQ(all[0].imported, 0);
  EXPECT_NE(all[0].finished_at, "");
  EXPECT_EQ(all[1].imported, 2);
  const auto files = ImportStore(archive()).list_session_files(all[0].id);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].status, "duplicate");
  // A duplicate's row names the file that already holds its content, so the session list can point
  // at a real file although this run copied nothing.
  EXPECT_EQ(files[0].dest_path, arc + "/" + kDay + "IMG_0001.JPG");
  EXPECT_EQ(files[0].date_taken, "2024-05-01 13:45:10");
  EXPECT_EQ(files[0].date_source, "exif_datetime_original");
  EXPECT_EQ(files[0].size, 473);
  // Both keys point at their content; a folder's keys are relative to it and lower-cased.
  EXPECT_THAT(
      store_rows(archive(), "SELECT source_type, source_key FROM imported_source_keys ORDER BY source_key"),
      ElementsAre("folder|/img_0001.jpg|473", "folder|/sub/img_0002.jpg|473"));
}

TEST_F(ImportTest, CollisionNamesNeverOverwriteAndSameContentLandsOnItsTwin) {
  // Three sources share a name and a day but hold two contents. The first takes the plain name,
  // the second finds it taken by other bytes and gets "_1", and the third has the second's content
  // and is not copied.
  copy_fixture("engine/day-red.jpg", source() / "a" / "IMG_0001.JPG");
  copy_fixture("engine/day-green.jpg", source() / "b" / "IMG_0001.JPG");
  copy_fixture("engine/day-green.jpg", source() / "c" / "IMG_0001.JPG");
  Lines run;
  const ImportResult result = run_import(run);
  // The third is the second's content: a duplicate within the run, never a third file.
  EXPECT_EQ(result.summary.imported, 2);
  EXPECT_EQ(result.summary.new_files, 2);
  EXPECT_EQ(result.summary.duplicates, 1);
  EXPECT_EQ(result.items[2].status, "duplicate");
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0001.JPG", kDay + "IMG_0001_1.JPG"));
  EXPECT_EQ(read_file(archive() / kDay / "IMG_0001_1.JPG"), read_file(fixture("engine/day-green.jpg")));
  // The plan keeps the planned path; the store has the final one.
  EXPECT_EQ(result.items[1].destination, archive() / kDay / "IMG_0001.JPG");
  EXPECT_THAT(store_rows(archive(), "SELECT dest_path FROM imported_files ORDER BY dest_path"),
              ElementsAre(archive().string() + "/" + kDay + "IMG_0001.JPG",
                          archive().string() + "/" + kDay + "IMG_0001_1.JPG"));
}

TEST_F(ImportTest, AfterJournalResetFilesAlreadyInPlaceAreRecordedWithoutSecondCopies) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  copy_fixture("engine/day-green.jpg", source() / "x" / "IMG_0001.JPG");
  Lines first;
  run_import(first);
  const auto before = files_under(archive());
  // The reset deletes the database file and returns its path. The photos stay in the archive, but
  // their hashes are forgotten.
  EXPECT_EQ(reset_import_journal(archive()), archive() / ".plimber" / "imports.sqlite3");
  EXPECT_FALSE(fs::exists(archive() / ".plimber" / "imports.sqlite3"));

  Lines second;
  const ImportResult result = run_import(second);
  // With an empty journal the plan takes both photos for new. At placing time the same content is
  // found under the planned name or its "_1" form, so the files are recorded and counted as
  // imported while the archive's file list stays as it was.
  EXPECT_EQ(result.summary.new_files, 2);
  EXPECT_EQ(result.summary.imported, 2);
  EXPECT_EQ(files_under(archive()), before);
  EXPECT_EQ(store_rows(archive(), "SELECT count(*) FROM imported_files"), std::vector<std::string>{"2"});
}

TEST_F(ImportTest, SameContentUnderTwoNamesInOneRunIsCopiedOnce) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  copy_fixture("engine/day-red.jpg", source() / "copy of IMG_0001.JPG");
  copy_fixture("engine/day-red.jpg", source() / "deeper" / "IMG_0001.JPG");
  Lines run;
  const ImportResult result = run_import(run);
  EXPECT_EQ(result.summary, (ImportSummary{3, 3, 0, 1, 2, 1}));
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0001.JPG"));
  EXPECT_THAT(store_rows(archive(), "SELECT dest_path FROM imported_files"),
              ElementsAre(archive().string() + "/" + kDay + "IMG_0001.JPG"));
  // Rows ordered by id follow the plan: the copied file first, then its two twins. Duplicates get
  // a session row too, although imported_files holds a single row for the content.
  EXPECT_THAT(store_rows(archive(), "SELECT status FROM import_session_files ORDER BY id"),
              ElementsAre("imported", "duplicate", "duplicate"));
  EXPECT_THAT(run.lines, testing::Contains("Пропускаю дубликат: copy of IMG_0001.JPG"));
  Lines again;
  // All three are duplicates now, including the two whose own paths were not copied, because what
  // is recognised is the content.
  EXPECT_EQ(run_import(again).summary.duplicates, 3);
}

TEST_F(ImportTest, HeicBecomesJpegAndAnExistingJpegNameIsNotTaken) {
  copy_fixture("engine/rotated.heic", source() / "IMG_0002.HEIC");
  copy_fixture("media/heic-exif.heic", source() / "again" / "IMG_0003.heic");
  const std::string other_day = "2023/Декабрь/2023-12-31/";  // heic-exif.heic
  // Takes the name the second HEIC would get after conversion. The bytes differ from its JPEG, so
  // the import has to move on to "_1" and leave this file as it is.
  write_file(archive() / other_day / "IMG_0003.jpg", "a different photo");
  Lines run;
  ImportOptions options = run.options();
  options.conversion_mode = "heic_jpeg";
  const ImportResult result = run_import(options);
  EXPECT_EQ(result.summary.imported, 2);
  EXPECT_THAT(files_under(archive()),
              ElementsAre(other_day + "IMG_0003.jpg", other_day + "IMG_0003_1.jpg", kHeicDay + "IMG_0002.jpg"));
  EXPECT_EQ(read_file(archive() / other_day / "IMG_0003.jpg"), "a different photo");
  // The first line names the source, the second the finished file. For IMG_0003 the latter already
  // carries the "_1", so it reports the final name and not the planned one.
  EXPECT_THAT(run.lines, testing::IsSupersetOf({std::string("Конвертирую HEIC в JPG: IMG_0002.HEIC"),
                                                std::string("Готов JPG: IMG_0002.jpg"),
                                                std::string("Конвертирую HEIC в JPG: IMG_0003.heic"),
                                                std::string("Готов JPG: IMG_0003_1.jpg")}));
  const fs::path jpeg = archive() / kHeicDay / "IMG_0002.jpg";
  const auto files = ImportStore(archive()).list_session_files(sessions()[0].id);
  ASSERT_EQ(files.size(), 2u);
  // Name, path and size in the row describe the JPEG that lies in the archive, while the hash
  // stays that of the HEIC, which is what a later run will compute from the source.
  EXPECT_EQ(files[0].file_name, "IMG_0002.jpg");
  EXPECT_EQ(files[0].dest_path, jpeg.string());
  EXPECT_EQ(files[0].size, static_cast<int64_t>(fs::file_size(jpeg)));
  EXPECT_EQ(files[0].sha256, result.items[0].sha256);  // the source's hash, not the JPEG's
  // The HEIC's content stays known: the same HEIC is a duplicate next time.
  Lines again;
  EXPECT_EQ(run_import(again).summary.duplicates, 2);
}

// A run that ended after converting a HEIC but before its row (here: the journal reset after the
// import) finds its own JPEG at the name: the next run records it there, with no "_1" double.
// (A different photo at the name is still never taken: HeicBecomesJpegAndAnExistingJpegNameIsNotTaken.)
TEST_F(ImportTest, AConvertedHeicWhoseRowWasLostIsNotConvertedTwice) {
  copy_fixture("engine/rotated.heic", source() / "IMG_0002.HEIC");
  copy_fixture("media/heic-exif.heic", source() / "IMG_0004.HEIC");
  Lines first;
  ImportOptions options = first.options();
  options.conversion_mode = "heic_jpeg";
  run_import(options);
  const auto converted = files_under(archive());
  // An ASSERT, since the next line reads this file and the comparison further down would mean
  // nothing without it.
  ASSERT_THAT(converted, testing::Contains(kHeicDay + "IMG_0002.jpg"));
  const std::string jpeg = read_file(archive() / kHeicDay / "IMG_0002.jpg");
  reset_import_journal(archive());

  Lines second;
  // The options are built anew because their progress callback is bound to one Lines object, and
  // the conversion mode has to be set again with them.
  options = second.options();
  options.conversion_mode = "heic_jpeg";
  EXPECT_EQ(run_import(options).summary.imported, 2);
  EXPECT_EQ(files_under(archive()), converted);
  // The same file list alone would also allow a rewritten JPEG; comparing the bytes shows that the
  // file's content did not change.
  EXPECT_EQ(read_file(archive() / kHeicDay / "IMG_0002.jpg"), jpeg);
  EXPECT_THAT(store_rows(archive(), "SELECT dest_path FROM imported_files ORDER BY dest_path"),
              testing::UnorderedElementsAre(testing::EndsWith("IMG_0002.jpg"), testing::EndsWith("IMG_0004.jpg")));
}

TEST_F(ImportTest, HeicThatCannotBeConvertedStays) {
  // JPEG bytes under a HEIC name: dated from its EXIF, refused by the HEIF decoder.
  copy_fixture("engine/day-red.jpg", source() / "IMG_0002.HEIC");
  Lines run;
  ImportOptions options = run.options();
  options.conversion_mode = "heic_jpeg";
  // A failed conversion is no failed import: the file is placed as it is, under its own name and
  // extension, and counts as imported.
  EXPECT_EQ(run_import(options).summary.imported, 1);
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0002.HEIC"));
  EXPECT_THAT(run.lines,
              testing::Contains("Не удалось конвертировать HEIC, оставляю оригинал: IMG_0002.HEIC"));
}

TEST_F(ImportTest, SkipManifestsAndPartialLeftoversAreNotCounted) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  write_file(source() / ".nolika-known-iphone.txt", "/dcim/img_0001.jpg|10");
  // Ends in .JPG, so a check of the extension alone would take this half file for a photo.
  write_file(source() / ".nolika-partial-0123456789ab-IMG_0009.JPG", "half");
  Lines run;
  // Files seen is 1 and ignored is 0: the two names are left out of the count altogether, unlike
  // an ordinary text file, which would show up as ignored.
  EXPECT_EQ(run_import(run).summary, (ImportSummary{1, 1, 0, 1, 0, 1}));
}

TEST_F(ImportTest, AnImportIntoADayFolderClearsLeftoversOfAKilledRun) {
  // Lies in the very day folder the photo below goes to, since the clearing is tied to importing
  // into that folder. write_file returns the path it wrote.
  const fs::path leftover =
      write_file(archive() / kDay / ".nolika-partial-0123456789ab-IMG_0001.JPG", "half");
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  Lines run;
  run_import(run);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0001.JPG"));
}

TEST_F(ImportTest, ProgressEveryTwentyFifthFileAndAfterTheLast) {
  // One file more than a full step of 25, so the line for the step and the line for the end
  // differ. Numbering from 100 keeps the names at equal width, f100 to f125, and so in the same
  // order by name and by number.
  for (int i = 0; i < 26; ++i) {
    const fs::path file =
        write_file(source() / ("f" + std::to_string(100 + i) + ".jpg"), "content " + std::to_string(i));
    // These files hold plain text and no date, so the plan falls back to the modification time. A
    // fixed one makes the result independent of when the test runs.
    set_mtime(file, 1700000000);
  }
  Lines run;
  PlanOptions options;
  options.progress = [&](const std::string& line) { run.lines.push_back(line); };
  const ImportPlan plan = build_plan(host(), source(), archive(), options);
  EXPECT_EQ(plan.items.size(), 26u);
  EXPECT_EQ(plan.items[0].media.date_source, "filesystem_mtime");
  // The fingerprint is the size, a colon and the hash. The first file holds "content 0", which is
  // 9 bytes long.
  EXPECT_EQ(plan.items[0].fingerprint, "9:" + plan.items[0].sha256);
  // The scan reports at 25 but not at 26, since the summary line after it gives the total. The
  // duplicate check reports at 25 and once more after the last file.
  EXPECT_THAT(run.lines,
              ElementsAre("Сканирую папку: " + source().string(), "Найдено медиа-файлов: 25",
                          "Сканирование готово: файлов 26, медиа 26, пропущено 0. Проверяю дубликаты...",
                          "Проверяю дубликаты: 25/26", "Проверяю дубликаты: 26/26",
                          "План готов: фото и видео 26, новых 26, дубликатов 0."));
  // A plan touches nothing but the store.
  EXPECT_TRUE(files_under(archive()).empty());
}

// Small files are hashed with their dates, larger ones on workers of their own, the largest first:
// whichever way a file is hashed, the plan is the same, item for item, and a known file is a
// duplicate either way.
TEST_F(ImportTest, ThePlanIsTheSameWhicheverPassHashes) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  copy_fixture("media/mov-creationdate.mov", source() / "clip.MOV");
  copy_fixture("engine/day-green.jpg", source() / "b" / "IMG_0002.JPG");
  // The extra bytes give this copy a content of its own, so it is not merely a twin of the first
  // photo with the same name and date.
  copy_fixture("engine/day-red.jpg", source() / "c" / "IMG_0001.JPG", "longer");
  run_import(ImportOptions{});
  // Added after the import, so it is the one file the journal does not know yet, and the one
  // expected as new below.
  copy_fixture("engine/march.jpg", source() / "b" / "IMG_0003.JPG");
  auto plan_with = [&](int64_t hashed_with_dates) {
    PlanOptions options;
    options.hashed_with_dates = hashed_with_dates;
    std::vector<std::string> items;
    // Looping over a member of the returned plan is sound: binding the loop's reference to that
    // data member keeps the whole temporary alive until the loop ends.
    for (const ImportPlanItem& item : build_plan(host(), source(), archive(), options).items)
      items.push_back(item.media.path + " " + item.sha256 + " " + item.status + " " + item.destination);
    return items;
  };
  const std::vector<std::string> together = plan_with(kHashedWithDates);
  // A threshold of 0 sends the files to the separate hashing workers. Comparing whole strings in
  // order covers path, hash, status and destination of each item at once.
  EXPECT_EQ(plan_with(0), together);
  EXPECT_EQ(plan_with(1000), together);  // the photos with their dates, the video on its own
  // The spaces around the word tie it to the status field, which stands between the hash and the
  // destination.
  EXPECT_EQ(std::count_if(together.begin(), together.end(),
                          [](const std::string& item) { return item.find(" new ") != std::string::npos; }),
            1);
}

TEST_F(ImportTest, MediaFilterKeepsOneKindAndCountsTheRestAsIgnored) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  copy_fixture("media/mov-creationdate.mov", source() / "clip.MOV");
  Lines run;
  ImportOptions options = run.options();
  options.media_filter = "video";
  const ImportResult result = run_import(options);
  // Both files are seen, but the photo is counted as ignored and not as media: one found plus one
  // ignored makes the two seen.
  EXPECT_EQ(result.summary, (ImportSummary{2, 1, 1, 1, 0, 1}));
  EXPECT_EQ(result.items[0].media.kind, "video");
}

TEST_F(ImportTest, MoveTakesFilesOutOfTheSource) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  Lines run;
  ImportOptions options = run.options();
  options.move = true;
  run_import(options);
  EXPECT_FALSE(fs::exists(source() / "IMG_0001.JPG"));
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0001.JPG"));
  // archive() / kDay ends in a slash, so parent_path() drops just that slash and yields the day
  // folder itself, as the line prints it.
  EXPECT_THAT(run.lines,
              testing::Contains("Перемещаю: IMG_0001.JPG -> " + (archive() / kDay).parent_path().string()));
}

// Across volumes a move is a copy and a delete; the delete comes only after the file is recorded,
// so a failure in between leaves the source in place.
TEST_F(ImportTest, MoveAcrossVolumesDeletesASourceOnlyOnceItsFileIsRecorded) {
  // Mounting another file system over the archive makes a rename from the source impossible, which
  // forces the copy and delete. Where the environment does not allow mounting, the test is
  // skipped.
  Tmpfs disk(archive(), "8m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  copy_fixture("engine/day-red.jpg", source() / "a.jpg");
  copy_fixture("engine/march.jpg", source() / "b.jpg");
  copy_fixture("engine/day-green.jpg", source() / "c.jpg");
  {
    // Opening the store creates the database and its tables, which the trigger below needs. The
    // inner block closes it again before the file is opened directly.
    ImportStore store(archive());  // the store refuses to record b.jpg
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((archive() / ".plimber" / "imports.sqlite3").c_str(), &db), SQLITE_OK);
  // A trigger is stored in the database file, so it also applies to the connection the import
  // opens later. It aborts the insert for b.jpg and lets the other rows through.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON imported_files WHEN NEW.source_path LIKE "
                         "'%/b.jpg' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  Lines run;
  ImportOptions options = run.options();
  options.move = true;
  try {
    run_import(options);
    FAIL() << "no error";
  } catch (const std::exception& error) {
    EXPECT_THAT(error.what(), HasSubstr("refused by the test"));
  }
  // The three files show three states: a.jpg was recorded and then deleted, b.jpg was copied but
  // not recorded and so stays, and c.jpg comes after the failure and stays as well.
  EXPECT_FALSE(fs::exists(source() / "a.jpg"));
  EXPECT_TRUE(fs::exists(source() / "b.jpg"));
  EXPECT_TRUE(fs::exists(source() / "c.jpg"));
  // The line for b.jpg shows that its turn had come, so its source survived because the row was
  // refused and not because the run ended earlier.
  EXPECT_THAT(run.lines,
              testing::Contains("Перемещаю: b.jpg -> " + (archive() / "2023/Март/2023-03-15").string()));
  EXPECT_EQ(sessions()[0].imported, 1);
}

TEST_F(ImportTest, NamesWithCyrillicSpacesQuotesAndBadBytesArriveUnchanged) {
  // The last name holds two bytes that are not valid UTF-8. They have to reach the archive
  // unchanged, although they cannot be printed in a line.
  const std::vector<std::string> names = {"Фото с дачи.jpg", "it's \"best\".jpg", "bad\xff\xfe name.jpg"};
  // Each copy gets a different number of extra bytes. Without them the three files would have one
  // content, and two would be skipped as duplicates.
  for (size_t i = 0; i < names.size(); ++i)
    copy_fixture("engine/day-red.jpg", source() / names[i], std::string(i + 1, '#'));
  Lines run;
  EXPECT_EQ(run_import(run).summary.imported, 3);
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(archive() / kDay / name)) << name;
  // A line that cleaning leaves as it is was valid UTF-8 already.
  for (const std::string& line : run.lines) EXPECT_EQ(sanitize_utf8(line), line);
  // Each of the two bad bytes is shown as one U+FFFD, whose UTF-8 form is EF BF BD, so the line
  // has two of them where the file on disk keeps its raw bytes.
  EXPECT_THAT(run.lines, testing::Contains("Копирую: bad\xEF\xBF\xBD\xEF\xBF\xBD name.jpg -> " +
                                           (archive() / kDay).parent_path().string()));
}

// A name is the only outside text in a progress line: one with a line break must not print a
// line of its own (a card could make the page read "Готово: 5.jpg ..."). In the archive each
// control character of the name is replaced by "_".
TEST_F(ImportTest, ControlCharactersInNamesNeverSplitOrSteerALine) {
  const std::vector<std::string> names = {"evil\nГотово: 5.jpg", "cr\rПрогресс: 9.jpg", "tab\tname.jpg",
                                          "esc\x1b[2Jname.jpg"};
  for (size_t i = 0; i < names.size(); ++i)
    copy_fixture("engine/day-red.jpg", source() / names[i], std::string(i + 1, '#'));
  Lines run;
  EXPECT_EQ(run_import(run).summary.imported, 4);
  // One underscore stands for one control character. Of the terminal sequence just the escape byte
  // is replaced, so "[2J" remains as ordinary text.
  for (const char* name : {"evil_Готово: 5.jpg", "cr_Прогресс: 9.jpg", "tab_name.jpg", "esc_[2Jname.jpg"})
    EXPECT_TRUE(fs::exists(archive() / kDay / name)) << name;
  for (const std::string& line : run.lines)
    EXPECT_EQ(line.find_first_of(std::string("\n\r\t\x1b", 4)), std::string::npos) << line;
  // In a line the control character becomes U+FFFD, while in the archive's file name it becomes
  // "_"; the two replacements are separate.
  EXPECT_THAT(run.lines, testing::Contains(testing::StartsWith("Копирую: evil\xEF\xBF\xBDГотово: 5.jpg -> ")));
  EXPECT_THAT(run.lines, testing::Not(testing::Contains(testing::StartsWith("Готово"))));
  // The store keeps the names as they are on disk: the source's raw, the archive's replaced.
  EXPECT_THAT(store_rows(archive(), "SELECT count(*) FROM imported_files WHERE source_path LIKE '%evil' || char(10) || '%' "
                                    "AND dest_path LIKE '%evil\\_Готово%' ESCAPE '\\'"),
              ElementsAre("1"));
}

TEST_F(ImportTest, InvalidFilterOrModeFailsBeforeAnyFileIsTouched) {
  copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
  // Each case has one wrong value next to a valid one, so the message shows which of the two
  // options was refused.
  const struct {
    std::string filter, mode, message;
  } cases[] = {
      {"photos", "original", "Unknown media_filter: photos"},
      {"all", "jpeg", "Unknown conversion_mode: jpeg"},
  };
  for (const auto& c : cases) {
    Lines run;
    ImportOptions options = run.options();
    options.media_filter = c.filter;
    options.conversion_mode = c.mode;
    try {
      run_import(options);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_TRUE(files_under(archive()).empty());
    EXPECT_TRUE(fs::exists(source() / "IMG_0001.JPG"));
    // The refused run still has a session, so the user finds the reason in the history. Index 0 is
    // the newest, hence the one of this round, although the archive is kept between the rounds.
    EXPECT_EQ(sessions()[0].status, "error");
    EXPECT_EQ(sessions()[0].error_text, c.message);
  }
}

// Each failure ends the run with the session "error", a message naming the file and the system
// error, the earlier file imported and recorded, and no partial file under a media name.
TEST_F(ImportTest, FailuresKeepWhatWasImportedBefore) {
  // A case can set the scene before the run with arrange, or cause trouble during it with
  // make_trouble at a given line. An empty "when" means that nothing happens during the run.
  const struct {
    const char* what;
    std::function<void(ImportTest&)> arrange;
    std::string when;  // the progress line at which the trouble is made
    std::function<void(ImportTest&)> make_trouble;
    std::string message_part;
  } cases[] = {
      {"source vanishes after the plan", [](ImportTest&) {},
       "К импорту:", [](ImportTest& t) { fs::remove(t.source() / "b" / "IMG_0002.JPG"); }, "(os error 2)"},
      {"a file where the day folder should be",
       [](ImportTest& t) { write_file(t.archive() / "2023" / "Март", "not a folder"); }, "",
       [](ImportTest&) {}, "Не удалось создать папку"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the archive removes the journal with it, so the session and the row count checked
    // below belong to this case alone.
    fs::remove_all(source());
    fs::remove_all(archive());
    copy_fixture("engine/day-red.jpg", source() / "a" / "IMG_0001.JPG");
    copy_fixture("engine/march.jpg", source() / "b" / "IMG_0002.JPG");
    c.arrange(*this);
    Lines run;
    ImportOptions options = run.options();
    options.progress = [&](const std::string& line) {
      run.lines.push_back(line);
      // The "К импорту:" line comes after the plan is built and before the first file's own line.
      // A file deleted at this point is planned and hashed, but gone when it is to be copied.
      if (!c.when.empty() && starts_with(line, c.when)) c.make_trouble(*this);
    };
    try {
      run_import(options);
      ADD_FAILURE() << "no error";
      // Without an error the session would not be in the failed state that the checks below
      // describe, so they are left out for this case.
      continue;
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message_part));
      EXPECT_THAT(error.what(), HasSubstr("(os error"));
    }
    const ImportSession session = sessions()[0];
    EXPECT_EQ(session.status, "error");
    EXPECT_THAT(session.error_text, HasSubstr(c.message_part));
    // The counters of a failed session are kept: both photos were found in the scan, and one was
    // imported before the error.
    EXPECT_EQ(session.media_found, 2);
    EXPECT_EQ(session.imported, 1);
    EXPECT_THAT(files_under(archive()), testing::Contains(kDay + "IMG_0001.JPG"));
    EXPECT_EQ(store_rows(archive(), "SELECT count(*) FROM imported_files"), std::vector<std::string>{"1"});
    // Searches for the bare name, so a partial file that carries it inside a longer name would be
    // noticed too.
    for (const std::string& file : files_under(archive()))
      EXPECT_THAT(file, testing::Not(HasSubstr("IMG_0002")));
  }
}

// Several batches are under way at once (one placed, one flushed, one filling): a failure in the
// third records everything before it and nothing after it.
TEST_F(ImportTest, AFailureInALaterBatchKeepsEveryFileBeforeIt) {
  // Files count from 0, so exactly 550 of them, 0 to 549, come before the failing one. That is why
  // kFailing also serves as the expected number of imports, rows and progress lines.
  constexpr int kPhotos = 600, kFailing = 550;
  // Starting at 1000 gives each name four digits, IMG_1000 to IMG_1599, so the order by name is
  // the order by number.
  auto name = [](int i) { return "IMG_" + std::to_string(1000 + i) + ".JPG"; };
  // The number appended to each copy makes its content unique; equal photos would be dropped as
  // duplicates and not fill several batches.
  for (int i = 0; i < kPhotos; ++i) copy_fixture("engine/day-red.jpg", source() / name(i), std::to_string(i));
  Lines run;
  ImportOptions options = run.options();
  options.progress = [&](const std::string& line) {
    run.lines.push_back(line);
    if (starts_with(line, "К импорту:")) fs::remove(source() / name(kFailing));
  };
  EXPECT_THROW(run_import(options), Error);
  EXPECT_EQ(sessions()[0].imported, kFailing);
  EXPECT_EQ(store_rows(archive(), "SELECT count(*) FROM imported_files"),
            std::vector<std::string>{std::to_string(kFailing)});
  const std::vector<std::string> files = files_under(archive());
  std::vector<std::string> media;
  // Leaves out the journal's own files, so the count is that of the photos.
  std::copy_if(files.begin(), files.end(), std::back_inserter(media),
               [](const std::string& f) { return f.rfind(".plimber", 0) != 0; });
  ASSERT_EQ(media.size(), static_cast<size_t>(kFailing)) << testing::PrintToString(media);
  for (int i = 0; i < kFailing; ++i) EXPECT_THAT(media, testing::Contains(kDay + name(i)));
  const auto progress = std::count_if(run.lines.begin(), run.lines.end(),
                                      [](const std::string& l) { return starts_with(l, "Прогресс: "); });
  // A progress line belongs to a file that was recorded, so their number equals the number of rows
  // even when later files had already been started.
  EXPECT_EQ(progress, kFailing);
}

// While one batch is recorded and the next flushed, the lines still come in plan order: each new
// file's line, then its progress line, before the next file's.
TEST_F(ImportTest, LinesKeepPlanOrderAcrossBatches) {
  constexpr int kPhotos = 600;
  auto name = [](int i) { return "IMG_" + std::to_string(1000 + i) + ".JPG"; };
  for (int i = 0; i < kPhotos; ++i) copy_fixture("engine/day-red.jpg", source() / name(i), std::to_string(i));
  Lines run;
  run_import(run);
  const auto start = std::find_if(run.lines.begin(), run.lines.end(),
                                  [](const std::string& l) { return starts_with(l, "К импорту:"); });
  // The "К импорту:" line and two lines per photo make 1201. The check comes first because the
  // loop below indexes from this line without a bound of its own.
  ASSERT_GE(run.lines.end() - start, 2 * kPhotos + 1);
  for (int i = 0; i < kPhotos; ++i) {
    // Photo i has its copy line at 1 + 2i and its progress line at 2 + 2i, counted from the "К
    // импорту:" line: 1 and 2 for the first, 1199 and 1200 for the last.
    ASSERT_EQ(start[1 + 2 * i], "Копирую: " + name(i) + " -> " + (archive() / kDay).parent_path().string()) << i;
    ASSERT_TRUE(starts_with(start[2 + 2 * i], "Прогресс: " + std::to_string(i + 1) + "/600 ")) << start[2 + 2 * i];
  }
}

TEST_F(ImportTest, AFullDiskEndsTheRunWithThePhotosBeforeItKept) {
  // A small tmpfs gives a disk that really fills up, so the error comes from the system: 28 is
  // ENOSPC on Linux.
  Tmpfs disk(archive(), "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  copy_fixture("engine/day-red.jpg", source() / "a" / "IMG_0001.JPG");
  // Bigger than the whole disk: its copy runs out of room.
  copy_fixture("engine/march.jpg", source() / "b" / "IMG_0002.JPG", std::string(3 * 1048576, 'z'));
  Lines run;
  try {
    run_import(run);
    FAIL() << "no error";
  } catch (const Error& error) {
    // The error names the source file whose copy did not fit, so the user can tell which photo
    // ended the run.
    EXPECT_THAT(error.what(), HasSubstr((source() / "b" / "IMG_0002.JPG").string()));
    EXPECT_THAT(error.what(), HasSubstr("(os error 28)"));
  }
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "IMG_0001.JPG"));
  const ImportSession session = sessions()[0];
  EXPECT_EQ(session.status, "error");
  EXPECT_EQ(session.imported, 1);
  EXPECT_THAT(session.error_text, HasSubstr("(os error 28)"));
  // Nothing hidden is left taking the room either, nor the folders made for the file.
  EXPECT_THAT(store_rows(archive(), "SELECT count(*) FROM imported_files"), ElementsAre("1"));
  EXPECT_FALSE(fs::exists(archive() / "2023"));
}

// Copies made ahead of their turn must not take the room of the file whose turn it is: on a nearly
// full disk the run imports exactly what fits one file after the other.
TEST_F(ImportTest, AFullDiskFailsAtTheFirstFileThatDoesNotFitInTurn) {
  Tmpfs disk(archive(), "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  copy_fixture("engine/day-red.jpg", source() / "a.jpg");
  // This file has 1400 KiB and the next 800 KiB, together 2200 on a disk of 2048. Either fits
  // alone, so which one fails depends on who gets the room first, and it must be the later one.
  const fs::path big = write_file(source() / "b.mov", std::string(1400 * 1024, 'b'));
  const fs::path last = write_file(source() / "c.mov", std::string(800 * 1024, 'c'));
  // The two files are plain filler without a date, so their modification time decides the folder:
  // 14 November 2023.
  set_mtime(big, 1700000000);
  set_mtime(last, 1700000000);
  Lines run;
  try {
    run_import(run);
    FAIL() << "no error";
  } catch (const Error& error) {
    // Naming c.mov here, with two files imported, shows that b.mov got its room although files may
    // be copied ahead.
    EXPECT_THAT(error.what(), HasSubstr(last.string()));
    EXPECT_THAT(error.what(), HasSubstr("(os error 28)"));
  }
  EXPECT_EQ(sessions()[0].imported, 2);
  EXPECT_THAT(files_under(archive()), ElementsAre("2023/Ноябрь/2023-11-14/b.mov", kDay + "a.jpg"));
  // Walks the archive itself, down through its subfolders and the journal's folder, so a partial
  // copy is found wherever it lies.
  for (const auto& entry : fs::recursive_directory_iterator(archive()))
    EXPECT_FALSE(is_partial_name(entry.path().filename().native())) << entry.path();
}

TEST_F(ImportTest, StopEndsTheRunAsStoppedBetweenFiles) {
  copy_fixture("engine/day-red.jpg", source() / "a.jpg");
  copy_fixture("engine/day-green.jpg", source() / "b.jpg");
  Lines run;
  ImportOptions options = run.options_stopping_after_first_file();
  // A stop reaches the caller as an exception of its own type and not as a result, so the outcome
  // has to be read from the session.
  EXPECT_THROW(run_import(options), ImportCancelled);
  const ImportSession session = sessions()[0];
  EXPECT_EQ(session.status, "stopped");
  EXPECT_EQ(session.error_text, "Импорт остановлен пользователем.");
  // The plan had found both photos before the stop, so the session shows two found and one
  // imported.
  EXPECT_EQ(session.media_found, 2);
  EXPECT_EQ(session.imported, 1);
  EXPECT_THAT(files_under(archive()), ElementsAre(kDay + "a.jpg"));
}

// Files are copied ahead of their turn; a stop must leave no trace of the ones it never reached:
// no hidden copy and no folder made for them.
TEST_F(ImportTest, StopLeavesNothingOfTheFilesNotReached) {
  copy_fixture("engine/day-red.jpg", source() / "a.jpg");
  for (int day = 2; day <= 6; ++day) {
    const fs::path file =
        write_file(source() / ("b" + std::to_string(day) + ".mov"), std::string(200000, 'v'));
    set_mtime(file, 1700000000 + day * 86400);  // each on a day of its own in November 2023
  }
  Lines run;
  ImportOptions options = run.options_stopping_after_first_file();
  EXPECT_THROW(run_import(options), ImportCancelled);
  std::vector<std::string> entries;
  // Lists folders as well as files, because an empty day folder would also be a trace of a file
  // that was not reached.
  for (const auto& entry : fs::recursive_directory_iterator(archive())) {
    const std::string relative = entry.path().lexically_relative(archive()).string();
    if (relative.rfind(".plimber", 0) != 0) entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  // The .mov files are dated 16 to 20 November 2023, so anything left of them would appear here as
  // an entry under 2023.
  EXPECT_THAT(entries, ElementsAre("2024", "2024/Май", "2024/Май/2024-05-01", "2024/Май/2024-05-01/a.jpg"));
}

TEST_F(ImportTest, StopDuringTheWalkLeavesEmptyCounters) {
  copy_fixture("engine/day-red.jpg", source() / "a.jpg");
  Lines run;
  ImportOptions options = run.options();
  // Answers yes from the first call, so the run ends before a single file is counted. The session
  // row exists even so and is closed as stopped.
  options.stop_check = [] { return true; };
  EXPECT_THROW(run_import(options), ImportCancelled);
  const ImportSession session = sessions()[0];
  EXPECT_EQ(session.status, "stopped");
  EXPECT_EQ(session.total_seen, 0);
}

TEST_F(ImportTest, DeviceRunKeysByStagingFolderAndLeavesItsSessionOpen) {
  const fs::path staging = temp_ / "staging" / "20240501-101010";
  copy_fixture("engine/day-red.jpg", staging / "DCIM" / "100APPLE" / "IMG_0001.JPG");
  write_file(staging / ".nolika-known-iphone.txt", "");
  // The session is made before the import, as the caller of a device run does, and carries the
  // device's name as its source and the staging folder as the last argument. The store is a
  // temporary and is closed again at the end of this statement.
  const int64_t session =
      ImportStore(archive()).create_session("iphone_windows", "iPhone", archive().string(), staging.string());
  Lines run;
  ImportOptions options = run.options();
  options.move = true;
  options.source_type = "iphone_windows";
  options.session_id = session;
  options.staging_path = staging;
  // Leaves closing the session to the caller, which may still have work to do after the import.
  options.finish_session = false;
  const ImportResult result = import_files(host(), staging, archive(), options);
  EXPECT_EQ(result.summary.imported, 1);
  // The key starts with "iphone" and not with the session's "iphone_windows". The path is relative
  // to the staging folder and lower-cased, and the size follows it, so the key does not contain
  // the dated staging folder's name.
  EXPECT_THAT(store_rows(archive(), "SELECT source_type, source_key FROM imported_files"),
              ElementsAre("iphone|/dcim/100apple/img_0001.jpg|473"));
  const auto all = sessions();
  // One session means that the run used the id it was given and did not open another.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "running");
  EXPECT_EQ(ImportStore(archive()).list_session_files(session).size(), 1u);
  EXPECT_TRUE(fs::exists(staging / ".nolika-known-iphone.txt"));
}

// Copied or renamed into the archive, a photo gets the user's normal mode, not the bits it had
// on a card (0777) or in a private folder (0700).
TEST_F(ImportTest, ArchiveFilesGetTheUsersNormalModeWhateverTheSourceShows) {
  // Four rounds: a copy and a move, each with a wide and a narrow source mode. Both ways need
  // checking, as a renamed file would keep its old mode unless it is set.
  for (const bool move : {false, true}) {
    for (const mode_t source_mode : {0777u, 0700u}) {
      // The mode is printed in decimal, so 0777 appears as 511 and 0700 as 448 in a failure
      // message.
      SCOPED_TRACE(std::string(move ? "move " : "copy ") + std::to_string(source_mode));
      fs::remove_all(source());
      // The journal goes with the archive. Otherwise the same photo would be a duplicate from the
      // second round on, and nothing would be imported.
      fs::remove_all(archive());
      ::chmod(copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG").c_str(), source_mode);
      Lines run;
      ImportOptions options = run.options();
      options.move = move;
      ASSERT_EQ(run_import(options).summary.imported, 1);
      struct stat st {};
      ASSERT_EQ(::stat((archive() / kDay / "IMG_0001.JPG").c_str(), &st), 0);
      // The mask drops the file type and keeps the permission bits together with setuid, setgid
      // and sticky, so none of those may come along from the source either.
      EXPECT_EQ(st.st_mode & 07777, normal_file_mode());
    }
  }
}

// A photo whose every read fails (a card's bad sector; here a link to /proc/self/mem, which
// reads as an I/O error for root too). A folder import goes on without it and lists it; a phone
// import fails before anything moves, since its staging folder goes once the import is done.
TEST_F(ImportTest, AnUnreadableFileIsSkippedInAFolderImportAndFailsAPhoneImport) {
  for (const std::string type : {"folder", "iphone"}) {
    SCOPED_TRACE(type);
    fs::remove_all(source());
    fs::remove_all(archive());
    copy_fixture("engine/day-red.jpg", source() / "IMG_0001.JPG");
    // Sorts between the two good photos, so the folder run has to carry on past it and the phone
    // run has to fail although a good photo comes first.
    fs::create_symlink("/proc/self/mem", source() / "IMG_0002.JPG");
    copy_fixture("engine/march.jpg", source() / "sub" / "IMG_0003.JPG");
    Lines run;
    ImportOptions options = run.options();
    // With a move, a photo that was handled leaves the source. That makes it visible whether
    // anything had begun before the phone run failed.
    options.move = true;
    options.source_type = type;
    if (type == "folder") {
      const ImportResult result = run_import(options);
      ASSERT_EQ(result.unreadable.size(), 1u);
      EXPECT_EQ(result.unreadable[0].path, (source() / "IMG_0002.JPG").string());
      EXPECT_THAT(result.unreadable[0].reason, HasSubstr("(os error 5)"));
      EXPECT_THAT(run.lines, testing::Contains("Не удалось прочитать файл, пропускаю: " +
                                               (source() / "IMG_0002.JPG").string() + " (" +
                                               result.unreadable[0].reason + ")"));
      EXPECT_EQ(result.summary.imported, 2);
      // The unreadable file is not counted as found media, so found and imported agree and the run
      // ends as completed. Its loss is told by the list in the result and by the session's text.
      EXPECT_EQ(result.summary.media_found, 2);
      EXPECT_EQ(files_under(archive()).size(), 2u);
      EXPECT_EQ(sessions()[0].status, "completed");
      EXPECT_EQ(sessions()[0].error_text, "Не удалось прочитать: 1, они пропущены.");
    } else {
      try {
        run_import(options);
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("Не удалось прочитать файл: " + (source() / "IMG_0002.JPG").string()));
      }
      EXPECT_TRUE(files_under(archive()).empty());
      // IMG_0001.JPG comes before the unreadable file and is still in the source, so the failure
      // came before the first move and not at the bad file's turn.
      EXPECT_TRUE(fs::exists(source() / "IMG_0001.JPG"));
    }
    // Asks about the link itself and not its target. In both kinds of import the unreadable entry
    // stays in the source, even in a move.
    EXPECT_TRUE(fs::is_symlink(source() / "IMG_0002.JPG"));
  }
}

// An empty type counts as a folder, the "_windows" variants fold into the plain device name so
// that keys stored by one are found by the other, and "camera" passes through unchanged.
TEST(EngineSourceType, DevicesShareTheirKeys) {
  EXPECT_EQ(engine_source_type(""), "folder");
  EXPECT_EQ(engine_source_type("folder"), "folder");
  EXPECT_EQ(engine_source_type("iphone_windows"), "iphone");
  EXPECT_EQ(engine_source_type("android_windows"), "android");
  EXPECT_EQ(engine_source_type("camera"), "camera");
}

}  // namespace
}  // namespace plimber
