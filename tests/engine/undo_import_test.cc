// undo of the built backend on real archives: copy and move imports taken back, files that must
// stay, phone imports refused, and undos killed part-way and run again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

const std::string kDay = "2024/Май/2024-05-01/";

ProgramRun undo(const fs::path& archive, int session, std::vector<std::string> extra = {},
                const ProgramOptions& options = {}) {
  std::vector<std::string> args = {"undo", "--archive", archive.string(), "--session",
                                   std::to_string(session)};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_backend(args, options);
}

std::string session_status(const fs::path& archive, int session) {
  const auto rows =
      journal_rows(archive, "SELECT status FROM import_sessions WHERE id = " + std::to_string(session));
  return rows.empty() ? "" : rows.front();
}

// Every content of `expected` is somewhere in the two folders: nothing was lost.
void expect_nothing_lost(const std::map<std::string, std::string>& expected, const fs::path& a,
                         const fs::path& b) {
  std::multiset<std::string> present;
  for (const auto& [path, content] : snapshot(a)) present.insert(content);
  for (const auto& [path, content] : snapshot(b)) present.insert(content);
  for (const auto& [path, content] : expected) EXPECT_TRUE(present.count(content)) << path << " is lost";
}

TEST(Undo, ACopyImportUndoneLeavesTheArchiveAsBeforeAndTheSourcesUntouched) {
  TempFolder temp;
  const fs::path archive = temp / "archive", source = temp / "src";
  write_file(temp / "earlier" / "green.jpg", fixture("engine/day-green.jpg"));
  import_folder(temp / "earlier", archive);
  const auto archive_before = snapshot(archive);
  const auto folders_before = folders_below(archive);
  write_photos(source, 3);
  const auto source_before = snapshot(source);
  const auto mtime_before = fs::last_write_time(source / "IMG_1000.JPG");
  import_folder(source, archive);
  const auto archive_imported = snapshot(archive);

  ProgramRun run = undo(archive, 2, {"--dry-run", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out,
              HasSubstr("\"dry_run\": true, \"moved\": false, \"already_undone\": false, \"removed\": 4, "
                        "\"restored\": 0, \"kept\": 0, \"missing\": 0"));
  EXPECT_THAT(run.out, HasSubstr("Будет удалён из архива: " + (archive / kDay / "IMG_1000.JPG").string() +
                                 " (копия есть в " + (source / "IMG_1000.JPG").string() + ")"));
  EXPECT_EQ(snapshot(archive), archive_imported) << "a dry run changed the archive";
  EXPECT_EQ(session_status(archive, 2), "completed");

  run = undo(archive, 2);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out,
              HasSubstr("Итог отмены импорта №2\n  удалено из архива: 4\n  возвращено в исходную папку: 0\n"
                        "  оставлено в архиве: 0\n  уже не было в архиве: 0\nИмпорт №2 отменён.\n"));
  EXPECT_EQ(snapshot(archive), archive_before);
  EXPECT_EQ(folders_below(archive), folders_before) << "the emptied March folders stay";
  EXPECT_EQ(snapshot(source), source_before);
  EXPECT_EQ(fs::last_write_time(source / "IMG_1000.JPG"), mtime_before);

  // The history shows it; the session's rows are undone; the content counts as new again.
  const ProgramRun history = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_THAT(history.out, HasSubstr("\"id\": 2, "));
  EXPECT_THAT(history.out, HasSubstr("\"status\": \"undone\""));
  EXPECT_THAT(journal_rows(archive, "SELECT DISTINCT status FROM import_session_files WHERE session_id = 2"),
              testing::ElementsAre("undone"));
  run = import_folder(source, archive);
  EXPECT_THAT(run.out, HasSubstr("  new_files: 4\n  duplicates: 0\n  imported: 4\n"));
}

TEST(Undo, AMoveImportUndonePutsEveryFileBackAtItsSourcePath) {
  // An import made before imports noted whether they move is told by its free source paths.
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "the import noted that it moved" : "an older import that did not");
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 3);
    const auto source_before = snapshot(source);
    import_folder(source, archive, {"--move"});
    ASSERT_THAT(snapshot(source), IsEmpty());
    if (!noted) journal_exec(archive, "DROP TABLE session_moves");

    ProgramRun run = undo(archive, 1, {"--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Возвращаю: " + (archive / "2023/Март/2023-03-15/march.jpg").string() +
                                   " -> " + (source / "trip/march.jpg").string()));
    EXPECT_THAT(run.out,
                HasSubstr("\"moved\": true, \"already_undone\": false, \"removed\": 0, \"restored\": 4"));
    EXPECT_EQ(snapshot(source), source_before);
    EXPECT_THAT(folders_below(archive), IsEmpty());
    EXPECT_EQ(session_status(archive, 1), "undone");

    // A second undo finds nothing left to do.
    run = undo(archive, 1);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "Импорт №1 уже отменён.\n");
  }
}

struct KeptCase {
  const char* name;
  std::vector<std::string> import_options;
  std::function<void(const fs::path& archive, const fs::path& source)> change;
  const char* reason;
};

TEST(Undo, AFileThatCannotBeTakenBackIsKeptAndListed) {
  const std::vector<KeptCase> cases = {
      {"a photo edited after the import",
       {},
       [](const fs::path& archive, const fs::path&) {
         write_file(archive / kDay / "IMG_1001.JPG", read_file(archive / kDay / "IMG_1001.JPG") + "edited");
       },
       "файл изменён после импорта"},
      {"a copied photo whose source was deleted",
       {},
       [](const fs::path&, const fs::path& source) { fs::remove(source / "IMG_1001.JPG"); },
       "исходного файла больше нет, копия в архиве может быть единственной"},
      {"a copied photo whose source was edited",
       {},
       [](const fs::path&, const fs::path& source) { write_file(source / "IMG_1001.JPG", "other"); },
       "по исходному пути теперь другой файл"},
      {"a moved photo whose source path was taken",
       {"--move"},
       [](const fs::path&, const fs::path& source) { write_file(source / "IMG_1001.JPG", "new file"); },
       "по исходному пути теперь другой файл"},
      {"a moved photo whose source folder is gone",
       {"--move"},
       [](const fs::path&, const fs::path& source) { fs::remove_all(source / "trip"); },
       "исходной папки нет (диск или карта не подключены?)"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 3);
    import_folder(source, archive, c.import_options);
    c.change(archive, source);
    const auto kept = snapshot(archive);
    const std::string kept_path = std::string(c.name).find("folder") != std::string::npos
                                      ? "2023/Март/2023-03-15/march.jpg"
                                      : kDay + "IMG_1001.JPG";

    const ProgramRun run = undo(archive, 1);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("Оставляю в архиве: " + (archive / kept_path).string() + ": " + c.reason + "\n"));
    EXPECT_THAT(run.out, HasSubstr("  оставлено в архиве: 1\n"));
    const auto after = snapshot(archive);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->first, kept_path);
    EXPECT_EQ(after.begin()->second, kept.at(kept_path));
    EXPECT_EQ(session_status(archive, 1), "undone");
  }
}

TEST(Undo, AJpegMadeOnImportGoesOnlyWhileItsHeicIsStillAtTheSource) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move import" : "copy import");
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_file(source / "IMG_0002.HEIC", fixture("engine/rotated.heic"));
    write_file(source / "IMG_1000.JPG", fixture("engine/day-red.jpg"));
    std::vector<std::string> options = {"--conversion", "heic_jpeg"};
    if (move) options.push_back("--move");
    import_folder(source, archive, options);
    const fs::path jpeg = archive / "2024/Май/2024-05-02/IMG_0002.jpg";
    ASSERT_TRUE(fs::exists(jpeg));

    const ProgramRun run = undo(archive, 1);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    if (move) {
      // The HEIC exists nowhere any more: its JPEG is all there is.
      EXPECT_THAT(run.out, HasSubstr("Оставляю в архиве: " + jpeg.string() +
                                     ": файл сконвертирован в JPEG, исходного HEIC больше нет\n"));
      EXPECT_TRUE(fs::exists(jpeg));
      EXPECT_TRUE(fs::exists(source / "IMG_1000.JPG"));
    } else {
      EXPECT_FALSE(fs::exists(jpeg));
      EXPECT_EQ(read_file(source / "IMG_0002.HEIC"), fixture("engine/rotated.heic"));
    }
    EXPECT_FALSE(fs::exists(archive / kDay / "IMG_1000.JPG"));
  }
}

TEST(Undo, APhoneImportIsRefused) {
  TempFolder temp;
  const fs::path archive = temp / "archive";
  write_photos(temp / "staging", 2);
  import_folder(temp / "staging", archive, {"--move"});
  journal_exec(archive, "UPDATE import_sessions SET source_type = 'iphone'");
  const auto before = snapshot(archive);

  const ProgramRun run = undo(archive, 1);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("Импорт №1 сделан с телефона, его нельзя отменить"));
  EXPECT_EQ(snapshot(archive), before);
  EXPECT_EQ(session_status(archive, 1), "completed");
}

TEST(Undo, AnUnknownSessionIsAFailureInRussian) {
  TempFolder temp;
  write_photos(temp / "src", 1);
  import_folder(temp / "src", temp / "archive");
  const ProgramRun run = undo(temp / "archive", 9);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("нет импорта №9."));
}

// The test-only crash point kills the undo right after a file's step on disk, before the journal
// hears of it: the worst moment. The second undo must finish the job.
TEST(Undo, KilledRightAfterAFileStepAndRunAgainLosesNothing) {
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move import" : "copy import");
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 4);
    const auto source_before = snapshot(source);
    const auto archive_before = snapshot(archive);
    import_folder(source, archive, move ? std::vector<std::string>{"--move"} : std::vector<std::string>{});

    ProgramOptions crash;
    crash.env["PLIMBER_TEST_UNDO_CRASH_AFTER"] = "2";
    ProgramRun run = undo(archive, 1, {}, crash);
    ASSERT_EQ(run.exit_code, -SIGKILL) << run.out << run.err;
    expect_nothing_lost(source_before, source, archive);
    EXPECT_EQ(session_status(archive, 1), "completed");

    run = undo(archive, 1, {"--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr(move ? "\"removed\": 0, \"restored\": 4" : "\"removed\": 4, \"restored\": 0"));
    EXPECT_EQ(snapshot(source), source_before);
    EXPECT_EQ(snapshot(archive), archive_before);
    EXPECT_EQ(session_status(archive, 1), "undone");
    EXPECT_THAT(journal_rows(archive, "SELECT fingerprint FROM imported_files"), IsEmpty());
  }
}

// Starts the backend with its output thrown away and kills it after `delay`.
void run_and_kill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
  const pid_t pid = start_backend_quietly(args);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(Undo, RandomKillsFollowedByASecondUndoLoseNothing) {
  std::mt19937 random(20261219);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 40);
    const auto source_before = snapshot(source);
    import_folder(source, archive, {"--move"});

    const std::vector<std::string> args = {"undo", "--archive", archive.string(), "--session", "1"};
    run_and_kill(args, std::chrono::microseconds(std::uniform_int_distribution<int>(5000, 120000)(random)));
    expect_nothing_lost(source_before, source, archive);

    const ProgramRun run = undo(archive, 1);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(snapshot(source), source_before);
    EXPECT_THAT(snapshot(archive), IsEmpty());
  }
}

}  // namespace
}  // namespace nolika_test
