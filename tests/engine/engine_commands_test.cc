// The engine's sub-commands of the built backend: what they print, their exit statuses, and what
// they leave in the archive.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using nolika_test::run_backend;
using nolika_test::TempFolder;
using nolika_test::write_file;
using testing::HasSubstr;

namespace {

// Starts the backend as a separate process, one command at a time, and compares its exit code, its
// two output streams and the resulting files with exact expectations. A test builds a source or an
// archive in its own temporary folder, runs a command and often runs a second one, since
// duplicates and the history show up only after an earlier run. Exit code 2 stands for a refused
// command line, 1 for a run that failed or had to skip something, and 0 for success. The history
// test differs: it lists sessions repeatedly while an import runs in the background.
const char* kZeroSummary =
    "Сорвена summary\n  total_seen: 0\n  media_found: 0\n  ignored: 0\n  new_files: 0\n  duplicates: 0\n"
    "  imported: 0\n";

std::string fixture(const std::string& name) {
  return nolika_test::read_file(fs::path(NOLIKA_FIXTURES_DIR) / name);
}

// Keeps blank lines but adds none for the final newline: "a\n\nb\n" gives "a", "" and "b". The
// scan tests rely on this when they count lines from the end of the output.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Scan, EmptyFolderPrintsThePlanAndZeroCountersWithoutAList) {
  TempFolder temp;
  fs::create_directories(temp / "empty");
  auto run =
      run_backend({"scan", "--source", (temp / "empty").string(), "--dest", (temp / "archive").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Compares the whole output and not a part of it, so an extra line fails too, such as a "Files"
  // heading over an empty list.
  EXPECT_EQ(run.out, "Сканирую папку: " + (temp / "empty").string() +
                         "\nСканирование готово: файлов 0, медиа 0, пропущено 0. Проверяю дубликаты...\n"
                         "План готов: фото и видео 0, новых 0, дубликатов 0.\n" +
                         kZeroSummary);
  EXPECT_EQ(run.err, "");
}

TEST(Scan, TwentyFiveItemsAreCutToTheLimit) {
  TempFolder temp;
  // The number appended to each image makes its content unique. Identical bytes would turn 24 of
  // the 25 files into duplicates and their lines would not say [new].
  for (int i = 0; i < 25; ++i)
    write_file(temp / "src" / ("IMG_" + std::to_string(1000 + i) + ".JPG"),
               fixture("engine/day-red.jpg") + std::to_string(i));
  const std::vector<std::string> base = {"scan", "--source", (temp / "src").string(), "--dest",
                                         (temp / "archive").string()};

  auto run = run_backend(base);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto lines = lines_of(run.out);
  EXPECT_THAT(lines, testing::Contains("Найдено медиа-файлов: 25"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Проверяю дубликаты: 25/25"), 1);
  auto files = std::find(lines.begin(), lines.end(), "Files");
  ASSERT_NE(files, lines.end());
  EXPECT_EQ(*(files - 1), "");
  // Counted from the heading to the end: 1 heading, 20 items and the line about the 5 left out
  // make 22.
  ASSERT_EQ(lines.end() - files, 22);
  EXPECT_EQ(files[1], "  [new] photo 2024-05-01 13:45:10 (exif_datetime_original) IMG_1000.JPG -> " +
                          (temp / "archive" / "2024" / "Май" / "2024-05-01" / "IMG_1000.JPG").string());
  EXPECT_EQ(lines.back(), "  ... 5 more");

  auto all = base;
  // Zero means no limit: the heading and 25 items make 26 lines, and the closing "more" line is
  // gone.
  all.insert(all.end(), {"--limit", "0"});
  run = run_backend(all);
  lines = lines_of(run.out);
  // The search is repeated because assigning to `lines` has made the old iterator invalid.
  files = std::find(lines.begin(), lines.end(), "Files");
  ASSERT_EQ(lines.end() - files, 26);
  EXPECT_THAT(lines.back(), testing::StartsWith("  [new] photo"));
  // A scan copies nothing.
  EXPECT_FALSE(fs::exists(temp / "archive" / "2024"));
}

TEST(Scan, LimitIsAWholeDecimalNumber) {
  TempFolder temp;
  // The files hold no real image, yet they are expected to be listed as new media. There are 12 of
  // them, more than the largest limit tried, so a limit that was ignored would show in the count.
  for (int i = 0; i < 12; ++i) write_file(temp / "src" / ("f" + std::to_string(10 + i) + ".jpg"), "x" + std::to_string(i));
  // "010" must give 10 and not the octal 8. A plus sign and a leading space are accepted, while
  // hexadecimal, exponent and empty forms are refused and not cut down to their leading digits.
  const struct {
    std::string limit;
    int exit_code;
    int item_lines;
  } cases[] = {{"010", 0, 10}, {"+3", 0, 3}, {" 2", 0, 2}, {"0x3", 2, 0}, {"1e1", 2, 0}, {"", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("--limit [" + c.limit + "]");
    auto run = run_backend({"scan", "--source", (temp / "src").string(), "--dest",
                            (temp / "archive").string(), "--limit", c.limit});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    const auto lines = lines_of(run.out);
    // Counts only lines that begin with the item prefix, because rfind with position 0 can match
    // nowhere but at the start. Progress and summary lines therefore do not count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("  [new]", 0) == 0; }),
              c.item_lines);
    if (c.exit_code == 2) {
      EXPECT_EQ(run.out, "");  // refused before any work
      EXPECT_THAT(run.err, HasSubstr("sorvena: ошибка: параметр --limit: "));
    }
  }
}

TEST(SourceCheck, AFileOrAMissingPathIsACommandLineError) {
  TempFolder temp;
  write_file(temp / "file.jpg", "x");
  for (const std::string command : {"scan", "import"}) {
    // As given, with bytes that are not UTF-8 shown as U+FFFD.
    for (const auto& [source, shown] : std::vector<std::pair<std::string, std::string>>{
             {"file.jpg", "file.jpg"}, {"нет/такой папки", "нет/такой папки"}, {"нет\xff", "нет\uFFFD"}}) {
      SCOPED_TRACE(command + " " + shown);
      nolika_test::ProgramOptions options;
      // The paths are relative, so they resolve inside the temporary folder. This lets the test
      // check that the message repeats the argument as typed and not as an absolute path.
      options.cwd = temp.path().string();
      auto run = run_backend({command, "--source", source, "--dest", "archive"}, options);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_THAT(run.err,
                  HasSubstr((source == "file.jpg" ? "Это не папка: " : "Папка не найдена: ") + shown + "\n"));
      EXPECT_EQ(run.out, "");
      // The destination is relative too, so an archive made before the source was checked would
      // appear right here.
      EXPECT_FALSE(fs::exists(temp / "archive"));
    }
  }
}

TEST(Import, CopiesThenFindsDuplicatesAndReportsTheSession) {
  TempFolder temp;
  write_file(temp / "src" / "IMG_0001.JPG", fixture("engine/day-red.jpg"));
  write_file(temp / "src" / "Дача" / "IMG_0002.HEIC", fixture("engine/rotated.heic"));
  const std::vector<std::string> args = {
      "import",       "--source", (temp / "src").string(), "--dest", (temp / "archive").string(),
      "--conversion", "heic_jpeg"};
  auto run = run_backend(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Готов JPG: IMG_0002.jpg\n"));
  EXPECT_THAT(run.out,
              HasSubstr("Сорвена summary\n  total_seen: 2\n  media_found: 2\n  ignored: 0\n  new_files: 2\n"
                        "  duplicates: 0\n  imported: 2\n\nFiles\n  [new] photo"));
  // Only the converted JPG is looked for here, under the date of the HEIC photo. The original must
  // still be in the source, as the next check shows.
  EXPECT_TRUE(fs::exists(temp / "archive" / "2024" / "Май" / "2024-05-02" / "IMG_0002.jpg"));
  EXPECT_TRUE(fs::exists(temp / "src" / "Дача" / "IMG_0002.HEIC"));  // copied, not moved

  // The same command again: both files must be duplicates, including the HEIC, although what the
  // archive holds for it is a JPG with other bytes. The match therefore has to rest on the source
  // file's content.
  run = run_backend(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Пропускаю дубликат: IMG_0001.JPG\n"));
  EXPECT_THAT(run.out, HasSubstr("  new_files: 0\n  duplicates: 2\n  imported: 0\n"));
  EXPECT_THAT(run.out, HasSubstr("  [duplicate] photo"));

  // The expected counters, 0 new and 2 duplicates, fit only the second run; the first one had them
  // the other way round.
  run = run_backend({"history-json", "--archive", (temp / "archive").string()});
  EXPECT_THAT(
      run.out,
      HasSubstr("\"status\": \"completed\", \"media_found\": 2, \"new_files\": 0, \"duplicates\": 2"));
}

// A duplicate's line names the archive file that really holds its content: a collision name
// given at an earlier import, or the file planned before it in the same run.
TEST(Import, ADuplicatePointsAtTheFileThatHoldsItsContent) {
  TempFolder temp;
  const std::string red = fixture("engine/day-red.jpg");
  // The date is read from the image, so bytes after its end change the content and leave the day
  // folder as it was. Together with the equal file name this forces the collision name
  // IMG_0001_1.JPG.
  const std::string red_variant = red + "other bytes after the image";  // same date, other content
  write_file(temp / "first" / "IMG_0001.JPG", red);
  write_file(temp / "first" / "b" / "IMG_0001.JPG", red_variant);
  const std::string archive = (temp / "archive").string();
  auto run = run_backend({"import", "--source", (temp / "first").string(), "--dest", archive});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const fs::path day = temp / "archive" / "2024" / "Май" / "2024-05-01";
  // The rest of the test depends on this name, so it stops here if the collision was settled in
  // another way.
  ASSERT_TRUE(fs::exists(day / "IMG_0001_1.JPG")) << run.out;

  // The name differs from the one in the archive on purpose: the path in the output can then come
  // only from matching the content, not from working out a destination for copy.jpg.
  write_file(temp / "second" / "copy.jpg", red_variant);
  write_file(temp / "second" / "march-a.jpg", fixture("engine/march.jpg"));
  write_file(temp / "second" / "march-b.jpg", fixture("engine/march.jpg"));
  run = run_backend({"import", "--source", (temp / "second").string(), "--dest", archive});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The newline after the path makes sure that nothing follows it, so a longer name that merely
  // starts the same way does not pass.
  EXPECT_THAT(run.out, HasSubstr("copy.jpg -> " + (day / "IMG_0001_1.JPG").string() + "\n"));
  EXPECT_THAT(run.out, HasSubstr("march-b.jpg -> " +
                                 (temp / "archive" / "2023" / "Март" / "2023-03-15" / "march-a.jpg").string() +
                                 "\n"));
  EXPECT_FALSE(fs::exists(temp / "archive" / "2023" / "Март" / "2023-03-15" / "march-b.jpg"));
}

TEST(Import, AFailureExitsOneWithTheSessionClosedAsError) {
  TempFolder temp;
  write_file(temp / "src" / "a" / "IMG_0001.JPG", fixture("engine/day-red.jpg"));
  write_file(temp / "src" / "b" / "IMG_0002.JPG", fixture("engine/march.jpg"));
  // Blocks only the photo of March 2023. The one in folder a belongs to 2024 and is copied first,
  // which gives 1 imported out of 2 new in the history below.
  write_file(temp / "archive" / "2023", "a file where the year folder should be");
  auto run =
      run_backend({"import", "--source", (temp / "src").string(), "--dest", (temp / "archive").string()});
  EXPECT_EQ(run.exit_code, 1);
  // The folder named is the one a file blocks.
  EXPECT_THAT(run.err, HasSubstr("Не удалось создать папку: " + (temp / "archive" / "2023").string() + "\n"));
  EXPECT_THAT(run.err, HasSubstr("(os error"));
  // What was copied before the failure stays in the archive; the import does not roll it back.
  EXPECT_TRUE(fs::exists(temp / "archive" / "2024" / "Май" / "2024-05-01" / "IMG_0001.JPG"));
  run = run_backend({"history-json", "--archive", (temp / "archive").string()});
  EXPECT_THAT(run.out,
              HasSubstr("\"status\": \"error\", \"media_found\": 2, \"new_files\": 2, \"duplicates\": 0, "
                        "\"imported\": 1, \"error_text\": \"Не удалось создать папку"));
}

// A link planted in the archive in place of a year, month or day folder or of its journal folder
// would make the import write wherever it points: the import refuses, naming the link, and
// nothing appears at the link's target.
TEST(Import, ALinkInPlaceOfAnArchiveFolderIsRefusedNamingIt) {
  for (const std::string linked : {".plimber", "2024", "2024/Май", "2024/Май/2024-05-01"}) {
    SCOPED_TRACE(linked);
    TempFolder temp;
    write_file(temp / "src" / "a.jpg", fixture("engine/day-red.jpg"));
    fs::create_directories(temp / "elsewhere");
    // Makes real folders above the link and nothing more. For "2024/Май" the folder 2024 is real
    // and only the month is a link, so each level is tried by itself.
    fs::create_directories((temp / "archive" / linked).parent_path());
    // The link leads to an existing, writable folder, so an import that followed it would succeed
    // and leave files there for the emptiness check to find.
    fs::create_directory_symlink(temp / "elsewhere", temp / "archive" / linked);
    const auto run =
        run_backend({"import", "--source", (temp / "src").string(), "--dest", (temp / "archive").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("В архиве вместо папки стоит ссылка: " +
                                   (temp / "archive" / linked).string() + ". Импорт не пишет через ссылки"));
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere")) << "something was written through the link";
    EXPECT_TRUE(fs::exists(temp / "src" / "a.jpg"));
  }
}

// Importing the home folder into an archive inside it: the archive's own files are not taken for
// new photos.
TEST(Import, AnArchiveInsideTheSourceIsLeftOut) {
  TempFolder temp;
  const fs::path home = temp / "home", archive = home / "Pictures" / "Сорвена";
  write_file(home / "Desktop" / "a.jpg", fixture("engine/day-red.jpg"));
  ASSERT_EQ(
      run_backend({"import", "--source", (home / "Desktop").string(), "--dest", archive.string()}).exit_code,
      0);
  // This file is unknown to the journal, so it could not be passed over as a duplicate. If the
  // scan entered the archive, it would be taken for a new photo.
  write_file(archive / "2023" / "not-in-journal.jpg", fixture("engine/march.jpg"));
  write_file(home / "Downloads" / "b.jpg", fixture("engine/day-green.jpg"));
  const auto run = run_backend({"import", "--source", home.string(), "--dest", archive.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The 2 files seen are a.jpg, already imported, and b.jpg, which is new. Walking into the
  // archive would have added its copy of a.jpg and the file placed there by hand, making 4.
  EXPECT_THAT(
      run.out,
      HasSubstr("  total_seen: 2\n  media_found: 2\n  ignored: 0\n  new_files: 1\n  duplicates: 1\n"));
  EXPECT_FALSE(fs::exists(archive / "2023" / "Март")) << "an archive file was imported into its own archive";
}

// One unreadable photo costs only itself: the others are imported, the run ends with status 1
// and the list, and an unreadable sub-folder is named too.
TEST(Import, AnUnreadableSourceFileIsSkippedAndListedWhileTheRunGoesOn) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    TempFolder temp;
    write_file(temp / "src" / "a.jpg", fixture("engine/day-red.jpg"));
    // The file name starts with a capital С, which sorts before the з of the closed folder (bytes
    // D0 A1 against D0 B7), so this photo comes first in the expected list. The quotation marks
    // and Cyrillic letters must also come through unchanged.
    const fs::path locked = write_file(temp / "src" / "Семья «лето».jpg", fixture("engine/march.jpg"));
    const fs::path closed = temp / "src" / "закрытая";
    // The file has to be written before the folder is closed, since afterwards nothing could be
    // created in it without root's rights.
    write_file(closed / "b.jpg", fixture("engine/day-green.jpg"));
    fs::permissions(locked, fs::perms::none);
    fs::permissions(closed, fs::perms::none);
    nolika_test::ProgramOptions options;
    // Makes the permission bits count even when the tests run as root, who could otherwise read
    // both the photo and the folder and leave nothing to skip.
    options.file_modes_hold = true;
    std::vector<std::string> args = {"import", "--source", (temp / "src").string(), "--dest",
                                     (temp / "archive").string()};
    if (move) args.push_back("--move");
    const auto run = run_backend(args, options);
    // Opened again before the test can skip or fail, because the checks below look inside the
    // folder and the temporary folder has to be able to delete its content.
    fs::permissions(closed, fs::perms::owner_all);
    if (run.exit_code == 125) GTEST_SKIP() << "cannot give up the right to read every file here";
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // Skipped files are reported on standard output along with the progress. Standard error stays
    // empty although the exit code is 1.
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("Не удалось прочитать файл, пропускаю: " + locked.string() +
                                   " (Нет прав доступа. Permission denied (os error 13))\n"));
    EXPECT_THAT(run.out, HasSubstr("Не удалось открыть папку, пропускаю: " + closed.string()));
    // The locked photo counts neither as media nor as ignored, and the file in the closed folder
    // was not seen, which leaves a.jpg alone in the counters.
    EXPECT_THAT(
        run.out,
        HasSubstr("  media_found: 1\n  ignored: 0\n  new_files: 1\n  duplicates: 0\n  imported: 1\n"));
    // The list comes last, in path order.
    EXPECT_THAT(run.out,
                testing::EndsWith("\nНе удалось прочитать, пропущено: 2\n  " + locked.string() +
                                  ": Нет прав доступа. Permission denied (os error 13)\n  " +
                                  closed.string() + ": Нет прав доступа. Permission denied (os error 13)\n"));
    EXPECT_TRUE(fs::exists(temp / "archive" / "2024" / "Май" / "2024-05-01" / "a.jpg"));
    EXPECT_TRUE(fs::exists(locked)) << "an unreadable file stays where it was";
    EXPECT_TRUE(fs::exists(closed / "b.jpg"));
    // Moving removes a.jpg from the source only because it was imported; the unreadable files stay
    // in both modes.
    EXPECT_EQ(fs::exists(temp / "src" / "a.jpg"), !move);
    auto history = run_backend({"history-json", "--archive", (temp / "archive").string()});
    // The session counts as completed, not as an error: the exit code and the error text tell of
    // the skipped items. The 2 in that text is one file and one folder.
    EXPECT_THAT(history.out, HasSubstr("\"status\": \"completed\""));
    EXPECT_THAT(history.out, HasSubstr("\"error_text\": \"Не удалось прочитать: 2, они пропущены.\""));
  }
}

// The window's history tab lists sessions while a phone or folder import runs: every listing
// succeeds while the import writes, and the last one sees the import's session.
TEST(HistoryJson, ListingsDuringAnImportNeverFail) {
  TempFolder temp;
  // The padding grows by one byte per photo, so no two are equal and all 400 are new. Their number
  // and size keep the import busy long enough for listings to overlap with it.
  for (int i = 0; i < 400; ++i)
    write_file(temp / "src" / ("d" + std::to_string(i % 7)) / ("IMG_" + std::to_string(i) + ".JPG"),
               fixture("engine/day-red.jpg") + std::string(20000 + i, 'x'));
  const std::string archive = (temp / "archive").string();
  // An archive without any import gives an empty list and success, so the polling below may begin
  // before the import has written anything.
  ASSERT_EQ(run_backend({"history-json", "--archive", archive}).out, "[]\n");
  const int pid = nolika_test::start_backend_quietly({"import", "--source", (temp / "src").string(), "--dest", archive});
  ASSERT_GT(pid, 0);
  int listings = 0, status = 0;
  // waitpid with WNOHANG returns 0 while the import runs and its process number once it has ended,
  // at which point `status` is filled in. At least one listing takes place even if the import
  // finishes at once.
  do {
    const auto run = run_backend({"history-json", "--archive", archive});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ++listings;
  } while (::waitpid(pid, &status, WNOHANG) == 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Puts the number of listings into the test report, which tells how much the two really
  // overlapped; the test sets no minimum.
  RecordProperty("listings", listings);
  EXPECT_THAT(run_backend({"history-json", "--archive", archive}).out,
              HasSubstr("\"status\": \"completed\", \"media_found\": 400, \"new_files\": 400"));
}

TEST(Resort, PrintsOnlyTheSummary) {
  TempFolder temp;
  write_file(temp / "archive" / "misplaced" / "IMG_0001.JPG", fixture("engine/march.jpg"));
  auto run = run_backend({"resort", "--archive", (temp / "archive").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The whole output is compared, so a progress line or a file list would fail. The moved photo is
  // counted as imported, while new files stay at 0.
  EXPECT_EQ(
      run.out,
      "Сорвена summary\n  total_seen: 1\n  media_found: 1\n  ignored: 0\n  new_files: 0\n  duplicates: 0\n"
      "  imported: 1\n");
  EXPECT_TRUE(fs::exists(temp / "archive" / "2023" / "Март" / "2023-03-15" / "IMG_0001.JPG"));
}

TEST(ResetJournal, PrintsTheStorePathEvenWithoutAStore) {
  TempFolder temp;
  // No archive at all is an error, and none is made.
  auto missing = run_backend({"reset-journal", "--archive", (temp / "archive").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("Папка архива не найдена: " + (temp / "archive").string()));
  EXPECT_FALSE(fs::exists(temp / "archive"));

  fs::create_directories(temp / "archive");
  // The archive folder exists but holds no .plimber folder: with nothing to clear, the command
  // still succeeds and names the place where the journal would be.
  auto run = run_backend({"reset-journal", "--archive", (temp / "archive").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Import journal cleared: " + (temp / "archive" / ".plimber" / "imports.sqlite3").string() + "\n");
}

TEST(ClearStaging, PrintsTheStoreFolder) {
  TempFolder temp;
  fs::create_directories(temp / "archive" / ".plimber" / "iphone-staging" / "old");
  // Points the temporary directory into the test's own folder, so that whatever the command does
  // there cannot touch files of the machine running the tests.
  auto run = run_backend({"clear-staging", "--archive", (temp / "archive").string()},
                         {.env = {{"TMPDIR", (temp / "tmp").string()}}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The message names the .plimber folder and not the staging folder below it, and it is the
  // staging folder that must be gone.
  EXPECT_EQ(run.out, "Staging cleared: " + (temp / "archive" / ".plimber").string() + "\n");
  EXPECT_FALSE(fs::exists(temp / "archive" / ".plimber" / "iphone-staging"));
}

}  // namespace
