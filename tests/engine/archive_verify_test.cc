// verify of the built backend on real archives: what it finds after each kind of damage, what it
// prints, its exit status, and what --adopt-untracked changes for later imports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Builds a small archive through a real import in most tests, alters it on disk, runs verify and
// compares the report, the exit status and the journal in .plimber. Each test or damage case has
// its own temporary folder, so nothing carries over between them. Within a test the order matters:
// import first, then the change, then verify, and a second verify often shows what the first one
// left in the journal. Paths such as this day folder are relative to the archive and are joined to
// its root before use.
const std::string kDay = "2024/Май/2024-05-01/";

// Extra flags go after the archive path. Status 1 can mean either findings or a failure to check
// at all, so callers also look at the output.
ProgramRun verify(const fs::path& archive, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"verify", "--archive", archive.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_backend(args);
}

// Gives only the beginning of a JSON finding, without the closing brace, so further fields may
// follow. The path is inserted unescaped, so Cyrillic letters are expected as they are in the
// output.
std::string finding(const std::string& kind, const fs::path& path) {
  return "{\"kind\": \"" + kind + "\", \"path\": \"" + path.string() + "\"";
}

// One row of the damage table. In each row an empty findings list goes with exit code 0 and a
// filled one with 1; keep that pairing when adding rows.
struct DamageCase {
  const char* name;
  // Damages the archive; returns the archive folder to check (it may have moved).
  std::function<fs::path(const fs::path& archive)> damage;
  int exit_code;
  std::vector<std::pair<std::string, std::string>> findings;  // kind, path below the archive
  // Matched as a substring of the JSON report, so a row may leave out counts at either end.
  const char* counts;
};

TEST(Verify, FindsEachKindOfDamageOnARealArchive) {
  const std::vector<DamageCase> cases = {
      {"untouched",
       [](const fs::path& a) { return a; },
       0,
       {},
       "\"checked\": 4, \"intact\": 4, \"changed\": 0, \"missing\": 0, \"untracked\": 0"},
      {"a byte flipped in one photo",
       [](const fs::path& a) {
         std::string bytes = read_file(a / kDay / "IMG_1001.JPG");
         // Flipping one bit keeps the file's size, so only a comparison of content can notice it.
         // The index needs a photo longer than 100 bytes.
         bytes[100] ^= 0x01;
         write_file(a / kDay / "IMG_1001.JPG", bytes);
         return a;
       },
       1,
       {{"changed", kDay + "IMG_1001.JPG"}},
       "\"intact\": 3, \"changed\": 1, \"missing\": 0, \"untracked\": 0"},
      {"a deleted photo",
       [](const fs::path& a) {
         fs::remove(a / "2023/Март/2023-03-15/march.jpg");
         return a;
       },
       1,
       {{"missing", "2023/Март/2023-03-15/march.jpg"}},
       "\"intact\": 3, \"changed\": 0, \"missing\": 1"},
      {"a photo dropped into a day folder by hand",
       [](const fs::path& a) {
         // The new file raises only the untracked count: checked covers journaled files, so the
         // progress line still says 4/4.
         write_file(a / kDay / "from-phone.jpg", fixture("engine/day-green.jpg"));
         return a;
       },
       1,
       {{"untracked", kDay + "from-phone.jpg"}},
       "\"intact\": 4, \"changed\": 0, \"missing\": 0, \"untracked\": 1"},
      {"the store folder, an import's temporary file, a link and a text file are no photos",
       [](const fs::path& a) {
         // Each of these must be passed over for its own reason: a thumbnail because it lies in
         // the store folder, a partial file because of its name, the link although it points at a
         // real photo, and the text because of its type. Counting one of them would make untracked
         // 1.
         write_file(a / ".plimber" / "thumbnails" / "x.jpg", fixture("engine/day-green.jpg"));
         write_file(a / kDay / ".nolika-partial-1234-IMG_9.JPG", "half");
         fs::create_symlink(a / kDay / "IMG_1000.JPG", a / kDay / "link.jpg");
         write_file(a / kDay / "notes.txt", "text");
         return a;
       },
       0,
       {},
       "\"intact\": 4, \"changed\": 0, \"missing\": 0, \"untracked\": 0"},
      {"the whole archive moved to another folder",
       [](const fs::path& a) {
         // The journal's rows hold full paths, which now name the old folder. Verify still has to
         // find the four files under the folder it is given, and without rewriting the rows, since
         // the journal is compared byte for byte below.
         fs::rename(a, a.parent_path() / "moved archive");
         return a.parent_path() / "moved archive";
       },
       0,
       {},
       "\"intact\": 4, \"changed\": 0, \"missing\": 0, \"untracked\": 0"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    // A count of 3 gives four files: IMG_1000 to IMG_1002 in the May day folder and march.jpg in
    // March, hence "checked": 4.
    write_photos(temp / "src", 3);
    import_folder(temp / "src", temp / "archive");
    const fs::path archive = c.damage(temp / "archive");
    // Taken after the damage and before verify, so any difference found later comes from verify
    // alone.
    const std::string journal_before = read_file(archive / ".plimber" / "imports.sqlite3");
    // Joins the recorded paths, sizes, hashes and statuses into text, so the rows can be compared
    // even when the database file itself has changed.
    const std::string kRows =
        "SELECT fingerprint || dest_path || size || sha256 FROM imported_files UNION ALL "
        "SELECT session_id || dest_path || status || sha256 FROM import_session_files";
    const std::vector<std::string> rows_before = journal_rows(archive, kRows);

    const ProgramRun run = verify(archive, {"--json"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // The progress line shares standard output with the JSON, so the report is searched for
    // fragments and not parsed as a whole.
    EXPECT_THAT(run.out, HasSubstr("Проверяю архив: 4/4 файлов"));
    EXPECT_THAT(run.out, HasSubstr(c.counts));
    for (const auto& [kind, path] : c.findings)
      EXPECT_THAT(run.out, HasSubstr(finding(kind, archive / path)));
    if (c.findings.empty()) {
      EXPECT_THAT(run.out, HasSubstr("\"findings\": []"));
    }
    std::vector<std::string> changed;
    // Only files with altered content are marked in the journal; missing and untracked ones are
    // reported and leave it untouched.
    for (const auto& [kind, path] : c.findings)
      if (kind == "changed") changed.push_back((archive / path).string());
    if (changed.empty()) {
      // Only read: the journal is byte for byte what it was.
      EXPECT_EQ(read_file(archive / ".plimber" / "imports.sqlite3"), journal_before);
    } else {
      // The one write: each changed file marked, for a later import or repair to bring back.
      EXPECT_EQ(journal_rows(archive, "SELECT dest_path FROM damaged_files ORDER BY dest_path"), changed);
      // The recorded hashes must survive the marking. If verify stored the new hash, the damaged
      // file would count as intact the next time.
      EXPECT_EQ(journal_rows(archive, kRows), rows_before);
    }
  }
}

TEST(Verify, TheReportNamesEveryFindingUpToTheLimit) {
  TempFolder temp;
  write_photos(temp / "src", 3);
  import_folder(temp / "src", temp / "archive");
  const fs::path archive = temp / "archive";
  // One finding of each kind: checked 4 = 2 intact + 1 changed + 1 missing, with the untracked
  // scan outside that sum. The report groups by kind, so changed IMG_1002 comes before missing
  // IMG_1000.
  fs::remove(archive / kDay / "IMG_1000.JPG");
  write_file(archive / kDay / "IMG_1002.JPG", "edited");
  write_file(archive / "2025" / "scan.png", fixture("engine/day-green.jpg"));

  ProgramRun run = verify(archive);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out,
              HasSubstr("Итог проверки архива\n  проверено файлов: 4\n  в порядке: 2\n  изменено: 1\n"
                        "  пропало: 1\n  не в журнале: 1\n\nНайдено расхождений: 3\n"
                        "  изменён: " +
                        (archive / kDay / "IMG_1002.JPG").string() +
                        "\n"
                        "  пропал: " +
                        (archive / kDay / "IMG_1000.JPG").string() +
                        "\n"
                        "  не в журнале: " +
                        (archive / "2025/scan.png").string() + "\n"));

  // With three findings and a limit of 2, two are named and the rest becomes "1 more". The
  // untracked scan is last in the order, so it is the one left out.
  run = verify(archive, {"--limit", "2"});
  EXPECT_THAT(run.out,
              HasSubstr("  пропал: " + (archive / kDay / "IMG_1000.JPG").string() + "\n  ... и ещё 1\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("scan.png")));
}

TEST(Verify, AdoptedFilesCountAsKnownAndLaterImportsCallThemDuplicates) {
  TempFolder temp;
  write_photos(temp / "src", 2);
  import_folder(temp / "src", temp / "archive");
  const fs::path archive = temp / "archive";
  // Filled by hand: a new photo, and a second copy of one the journal knows.
  write_file(archive / kDay / "by-hand.jpg", fixture("engine/day-green.jpg"));
  // The copy's name also contains IMG_1000, so the LIKE query below would return a second row if
  // adoption had given the copy its own entry in imported_files.
  fs::copy_file(archive / kDay / "IMG_1000.JPG", archive / "2024" / "copy of IMG_1000.JPG");

  // The adopted files are still counted as untracked, but they are settled by the end of the run,
  // so the exit status is 0.
  ProgramRun run = verify(archive, {"--adopt-untracked", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("\"untracked\": 2, \"adopted\": 2"));

  run = verify(archive);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Three imported files, two numbered photos and march.jpg, plus the two adopted ones make 5.
  EXPECT_THAT(run.out, HasSubstr("  проверено файлов: 5\n  в порядке: 5\n"));

  // The journal still points at the first copy of the known photo.
  EXPECT_THAT(journal_rows(archive, "SELECT dest_path FROM imported_files WHERE dest_path LIKE '%IMG_1000%'"),
              testing::ElementsAre((archive / kDay / "IMG_1000.JPG").string()));

  // Same bytes as by-hand.jpg under another name, so the file can only be recognised as a
  // duplicate by its content.
  write_file(temp / "later" / "green.jpg", fixture("engine/day-green.jpg"));
  run = import_folder(temp / "later", archive);
  EXPECT_THAT(run.out, HasSubstr("Пропускаю дубликат: green.jpg"));
  EXPECT_THAT(run.out, HasSubstr("  duplicates: 1\n  imported: 0\n"));
}

// A Live Photo copied into the archive by hand, with its edit file and XMP: adopted as one item,
// each file with its own row naming the photo, as an import records it. An edit file without a
// photo of its name is no item's and stays unknown.
TEST(Verify, AdoptionTakesTheSidecarsOfAnAdoptedPhotoWithIt) {
  TempFolder temp;
  write_photos(temp / "src", 2);
  import_folder(temp / "src", temp / "archive");
  const fs::path archive = temp / "archive";
  const fs::path day = archive / "2023/Декабрь/2023-12-31";
  // Each pair is the name in the archive and the fixture that supplies its content. The shared
  // stem IMG_0101 is what ties the four files together.
  const std::vector<std::pair<std::string, std::string>> by_hand = {{"IMG_0101.HEIC", "media/items/live.heic"},
                                                                    {"IMG_0101.MOV", "media/items/live.mov"},
                                                                    {"IMG_0101.AAE", "media/items/live.aae"},
                                                                    {"IMG_0101.HEIC.xmp", "media/formats/day-only.xmp"}};
  for (const auto& [name, file] : by_hand) write_file(day / name, fixture(file));
  // No photo is called IMG_0900. The added text makes the content differ from IMG_0101.AAE, so the
  // file cannot be taken for a copy of the adopted one.
  write_file(day / "IMG_0900.AAE", fixture("media/items/live.aae") + "other");

  ProgramRun run = verify(archive, {"--adopt-untracked", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // Two untracked but four adopted: the edit file and the XMP are taken in with their photo
  // without being counted as untracked. The empty findings list shows that the lone edit file is
  // not reported either.
  EXPECT_THAT(run.out, HasSubstr("\"untracked\": 2, \"adopted\": 4, \"found_moved\": 0, \"findings\": []"));
  // The pattern has no % at the end, so it matches the HEIC and not IMG_0101.HEIC.xmp, and the
  // inner query yields one fingerprint. The 4 includes the photo's own row, which names itself.
  EXPECT_THAT(journal_rows(archive, "SELECT count(*) FROM imported_files WHERE item_fingerprint = "
                                    "(SELECT fingerprint FROM imported_files WHERE dest_path LIKE '%IMG_0101.HEIC')"),
              testing::ElementsAre("4"));
  EXPECT_THAT(journal_rows(archive, "SELECT count(*) FROM imported_files WHERE dest_path LIKE '%IMG_0900%'"),
              testing::ElementsAre("0"));

  // The archive check now knows them all, and importing the same files again adds nothing.
  run = verify(archive);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Three files from the import and four adopted; IMG_0900.AAE is not among them.
  EXPECT_THAT(run.out, HasSubstr("  проверено файлов: 7\n  в порядке: 7\n"));
  for (const auto& [name, file] : by_hand) write_file(temp / "again" / name, fixture(file));
  run = import_folder(temp / "again", archive);
  EXPECT_THAT(run.out, HasSubstr("  new_files: 0\n")) << run.out;
}

TEST(Verify, AdoptionFindsAPhotoMovedInsideTheArchiveAndPointsTheJournalAtIt) {
  TempFolder temp;
  write_photos(temp / "src", 2);
  import_folder(temp / "src", temp / "archive");
  const fs::path archive = temp / "archive";
  // Moved as a re-sort or a person would move it: the journal still names the old place.
  const fs::path moved = archive / "2024" / "Июнь" / "2024-06-01" / "IMG_1000.JPG";
  // rename does not create folders, so the new day folder has to exist first.
  fs::create_directories(moved.parent_path());
  fs::rename(archive / kDay / "IMG_1000.JPG", moved);

  ProgramRun run = verify(archive, {"--adopt-untracked", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // One move looks like two problems, a missing file at the old path and an untracked one at the
  // new. Verify pairs them as found_moved, so nothing is adopted as new and no finding remains.
  EXPECT_THAT(run.out, HasSubstr("\"missing\": 1, \"untracked\": 1, \"adopted\": 0, \"found_moved\": 1, "
                                 "\"findings\": []"));
  // The second run has no adopt flag, so it passes only if the first one saved the new path in the
  // journal.
  run = verify(archive);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("  проверено файлов: 3\n  в порядке: 3\n"));

  // The undo of the import finds the photo at its new place.
  run = run_backend({"undo", "--archive", archive.string(), "--session", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Удаляю из архива: " + moved.string()));
  EXPECT_THAT(snapshot(archive), testing::IsEmpty());
}

TEST(Verify, APhotoConvertedToJpegOnImportIsCheckedByItsSize) {
  TempFolder temp;
  write_file(temp / "src" / "IMG_0002.HEIC", fixture("engine/rotated.heic"));
  import_folder(temp / "src", temp / "archive", {"--conversion", "heic_jpeg"});
  const fs::path jpeg = temp / "archive" / "2024/Май/2024-05-02/IMG_0002.jpg";
  // Stops the test here if the conversion gave no JPEG, since the steps below read and rewrite
  // that file.
  ASSERT_TRUE(fs::exists(jpeg));

  // The JPEG's bytes differ from those of the HEIC it came from, so comparing it with the source's
  // content would report a good file as changed.
  ProgramRun run = verify(temp / "archive");
  EXPECT_EQ(run.exit_code, 0) << run.out;

  // The appended word makes the file 6 bytes longer, which a check by size can see.
  write_file(jpeg, read_file(jpeg) + "edited");
  run = verify(temp / "archive", {"--json"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out, HasSubstr(finding("changed", jpeg)));
}

TEST(Verify, AnArchiveThatIsNotThereIsAFailureInRussian) {
  TempFolder temp;
  const ProgramRun run = verify(temp / "nowhere");
  EXPECT_EQ(run.exit_code, 1);
  // A check that cannot run reports on the error stream, while findings go to standard output;
  // both exit with 1.
  EXPECT_THAT(run.err, HasSubstr("Папка архива не найдена: " + (temp / "nowhere").string()));
  // Checking a mistyped path must not leave an empty archive behind.
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
}

TEST(Verify, AnArchiveWithoutAJournalListsEveryPhotoAsUntracked) {
  TempFolder temp;
  write_file(temp / "archive" / kDay / "a.jpg", fixture("engine/day-green.jpg"));
  const ProgramRun run = verify(temp / "archive", {"--json"});
  EXPECT_EQ(run.exit_code, 1);
  // Nothing is journaled, so checked stays 0 and the photo can only be untracked; that alone is
  // enough for status 1.
  EXPECT_THAT(run.out,
              HasSubstr("\"checked\": 0, \"intact\": 0, \"changed\": 0, \"missing\": 0, \"untracked\": 1"));
  // Without --adopt-untracked there is nothing to record, so verify must not start a journal in a
  // folder that has none.
  EXPECT_FALSE(fs::exists(temp / "archive" / ".plimber"));
}

}  // namespace
}  // namespace nolika_test
