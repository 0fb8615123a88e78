/*
 * Runs the check and the undo through the real backend, so the compared fields and messages are
 * the ones it actually prints. Tests that need photos import their own archive into a temporary
 * folder, which lets them edit or undo it without affecting each other. The reader of progress
 * lines is tested alone on fixed texts.
 */
#include "native/history/archive_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using nolika_test::read_file;
using nolika_test::TempFolder;
using nolika_test::write_file;

// A real archive: two fixture photos imported by this build's backend.
struct ImportedArchive {
  // Declared first because the two paths below are built from it, and members are initialised in
  // the order of declaration.
  TempFolder dir;
  fs::path archive = dir / "Архив";
  fs::path source = dir / "src";
  ImportedArchive() {
    const std::string photo = read_file(fs::path(NOLIKA_FIXTURES_DIR) / "engine/day-red.jpg");
    write_file(source / "a.jpg", photo);
    // The extra bytes make the content differ from a.jpg, so the import sees two distinct files
    // and not a duplicate.
    write_file(source / "b.jpg", photo + "other");
    const nolika_test::ProgramRun run =
        nolika_test::run_backend({"import", "--source", source.string(), "--dest", archive.string()});
    // ASSERT macros return from the function and cannot be used in a constructor, so a failed
    // import is recorded here while the test goes on.
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
  fs::path day() const { return archive / "2024" / "Май" / "2024-05-01"; }
};

TEST(ReadVerifyProgressTest, TakesTheNumbersOfTheCheckLinesOnly) {
  struct Case {
    std::string line;
    bool read;
    int64_t done, total;
  };
  // 0/0 is a valid step, as for an empty archive. The refused lines have another prefix, a count
  // that is not a number, and no total.
  for (const Case& c : std::vector<Case>{
           {"Проверяю архив: 12/40 файлов, 1.0 МБ из 3.0 МБ", true, 12, 40},
           {"Проверяю архив: 0/0 файлов, 0 Б из 0 Б", true, 0, 0},
           {"Записываю в журнал: 1/2 файлов", false, 0, 0},
           {"Проверяю архив: x/40 файлов", false, 0, 0},
           {"Проверяю архив: 12 файлов", false, 0, 0},
       }) {
    VerifyProgress progress;
    EXPECT_EQ(read_verify_progress(c.line, progress), c.read) << c.line;
    if (!c.read) continue;
    EXPECT_EQ(progress.done, c.done);
    EXPECT_EQ(progress.total, c.total);
    EXPECT_EQ(progress.line, c.line);
  }
}

TEST(VerifyArchiveTest, AChangedFileIsAFindingWithProgressOnTheWay) {
  ImportedArchive a;
  // Overwrites the archived copy without the backend's knowledge, so it no longer matches what the
  // import recorded. b.jpg stays as it was, hence two files checked and one changed.
  write_file(a.day() / "a.jpg", "edited outside the program");
  std::vector<VerifyProgress> steps;
  const Json result =
      verify_archive(a.archive.string(), false, [&](const VerifyProgress& p) { steps.push_back(p); });
  EXPECT_EQ(result["checked"], 2);
  EXPECT_EQ(result["changed"], 1);
  ASSERT_EQ(result["findings"].size(), 1u);
  EXPECT_EQ(result["findings"][0]["kind"], "changed");
  EXPECT_EQ(result["findings"][0]["path"], (a.day() / "a.jpg").string());
  ASSERT_FALSE(steps.empty());
  // The first report comes before any file is done, the last one when both are.
  EXPECT_EQ(steps.front().done, 0);
  EXPECT_EQ(steps.back().done, 2);
  EXPECT_EQ(steps.back().total, 2);
}

TEST(VerifyArchiveTest, AFolderNamedLikeAnOptionStaysAnArchivePath) {
  TempFolder dir;
  fs::create_directories(dir / "-x");
  const Json result = verify_archive((dir / "-x").string(), false, {});
  // An empty folder is a valid archive with nothing to check, while a missing one is a failure.
  // The empty callback also shows that progress is optional.
  EXPECT_EQ(result["checked"], 0);
  EXPECT_THROW(verify_archive((dir / "nowhere").string(), false, {}), std::runtime_error);
}

TEST(UndoImportTest, TheDryRunCountsWhatTheUndoThenDoes) {
  ImportedArchive a;
  // The fixture's single import is session 1. The dry run reports the same count as the real undo
  // but leaves the files in place.
  Json counted = undo_import(a.archive.string(), 1, true);
  EXPECT_EQ(counted["dry_run"], true);
  EXPECT_EQ(counted["removed"], 2);
  EXPECT_TRUE(fs::exists(a.day() / "a.jpg"));

  const Json done = undo_import(a.archive.string(), 1, false);
  EXPECT_EQ(done["removed"], 2);
  // The undo also takes away the folders it emptied, up to the year, and leaves the source photos
  // alone.
  EXPECT_FALSE(fs::exists(a.archive / "2024"));
  EXPECT_TRUE(fs::exists(a.source / "a.jpg"));
}

TEST(UndoImportTest, AFailureIsTheBackendsMessageAlone) {
  ImportedArchive a;
  try {
    undo_import(a.archive.string(), 7, false);
    // Reached only when the undo returns normally; without it a missing exception would let the
    // test pass.
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "В журнале архива " + a.archive.string() + " нет импорта №7.");
  }
}

}  // namespace
}  // namespace sorvena
