// undo of the built backend on real archives: copy and move imports taken back, files that must
// stay, phone imports refused, and undos killed part-way and run again.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// The day folder of the numbered photos from write_photos(). Its march.jpg is filed under
// 2023/Март/2023-03-15 instead.
const std::string kDay = "2024/Май/2024-05-01/";

// Unlike import_folder(), this does not check the exit code, so tests can also look at refusals
// and killed runs.
ProgramRun undo(const fs::path& archive, int session, std::vector<std::string> extra = {},
                const ProgramOptions& options = {}) {
  std::vector<std::string> args = {"undo", "--archive", archive.string(), "--session",
                                   std::to_string(session)};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_backend(args, options);
}

// A session without a row gives an empty string, which equals neither "completed" nor "undone".
std::string session_status(const fs::path& archive, int session) {
  const auto rows =
      journal_rows(archive, "SELECT status FROM import_sessions WHERE id = " + std::to_string(session));
  return rows.empty() ? "" : rows.front();
}

// Every content of `expected` is somewhere in the two folders: nothing was lost.
void expect_nothing_lost(const std::map<std::string, std::string>& expected, const fs::path& a,
                         const fs::path& b) {
  // Contents are compared without their paths, because an undo stopped half-way may have left a
  // file at either end or at both. One copy anywhere is enough. The test photos all differ in
  // content, so one photo cannot stand in for another that is gone.
  std::multiset<std::string> present;
  for (const auto& [path, content] : snapshot(a)) present.insert(content);
  for (const auto& [path, content] : snapshot(b)) present.insert(content);
  for (const auto& [path, content] : expected) EXPECT_TRUE(present.count(content)) << path << " is lost";
}

// The earlier import is session 1 and must survive. The undone one is session 2 with four files,
// three numbered photos and march.jpg. A dry run comes first and must leave everything as it is,
// so that the real undo after it still finds its full work.
TEST(Undo, ACopyImportUndoneLeavesTheArchiveAsBeforeAndTheSourcesUntouched) {
  TempFolder temp;
  const fs::path archive = temp / "archive", source = temp / "src";
  write_file(temp / "earlier" / "green.jpg", fixture("engine/day-green.jpg"));
  import_folder(temp / "earlier", archive);
  const auto archive_before = snapshot(archive);
  // snapshot() lists files alone, so folders left empty by the undo would go unnoticed without
  // this second list.
  const auto folders_before = folders_below(archive);
  write_photos(source, 3);
  const auto source_before = snapshot(source);
  // A source rewritten with the same bytes would pass the content comparison, but its modification
  // time would give it away.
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
  // The session must still count as completed after a dry run, otherwise the undo below would
  // report it as already undone.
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
  // DISTINCT folds equal values together, so a single "undone" means that no row of the session
  // kept another status.
  EXPECT_THAT(journal_rows(archive, "SELECT DISTINCT status FROM import_session_files WHERE session_id = 2"),
              testing::ElementsAre("undone"));
  // If the undo left the contents recorded as imported, these photos would count as duplicates
  // here and could not be brought back into the archive.
  run = import_folder(source, archive);
  EXPECT_THAT(run.out, HasSubstr("  new_files: 4\n  duplicates: 0\n  imported: 4\n"));
}

// Both rounds must give the same result: four files back at their old paths, including the one in
// the sub-folder, and an archive without folders.
TEST(Undo, AMoveImportUndonePutsEveryFileBackAtItsSourcePath) {
  // An import made before imports noted whether they move is told by its free source paths.
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "the import noted that it moved" : "an older import that did not");
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 3);
    const auto source_before = snapshot(source);
    import_folder(source, archive, {"--move"});
    // The undo is only tested if the move really emptied the source. Only files are looked at, so
    // an empty "trip" folder may remain.
    ASSERT_THAT(snapshot(source), IsEmpty());
    // Without this table the journal no longer says that the session moved its files, yet the
    // output below must still report "moved": true.
    if (!noted) journal_exec(archive, "DROP TABLE session_moves");

    ProgramRun run = undo(archive, 1, {"--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Возвращаю: " + (archive / "2023/Март/2023-03-15/march.jpg").string() +
                                   " -> " + (source / "trip/march.jpg").string()));
    EXPECT_THAT(run.out,
                HasSubstr("\"moved\": true, \"already_undone\": false, \"removed\": 0, \"restored\": 4"));
    EXPECT_EQ(snapshot(source), source_before);
    // All folders of this archive came from the one import, so none may remain once its files are
    // gone. The journal's folder is left out of the list.
    EXPECT_THAT(folders_below(archive), IsEmpty());
    EXPECT_EQ(session_status(archive, 1), "undone");

    // A second undo finds nothing left to do.
    run = undo(archive, 1);
    // Undoing twice is no error. The output is compared as a whole, so a message about any file
    // would fail the test.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "Импорт №1 уже отменён.\n");
  }
}

struct KeptCase {
  // Not just a label: a name containing "folder" makes the test expect march.jpg to be kept, any
  // other name IMG_1001.JPG.
  const char* name;
  std::vector<std::string> import_options;
  // Runs between the import and the undo and must affect just one of the four files, since the
  // test expects exactly one to be kept.
  std::function<void(const fs::path& archive, const fs::path& source)> change;
  // The text the undo prints after the path of the kept file.
  const char* reason;
};

// A copy leaves the archive only while its source path still holds the same content, and a moved
// file goes back only if its old path is free and its folder exists. Each case breaks one of these
// conditions, or changes the archive file itself, for a single photo. The other three must still
// be undone.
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
    // Taken after the change, so for the photo edited in the archive the expected content is the
    // edited one.
    const auto kept = snapshot(archive);
    const std::string kept_path = std::string(c.name).find("folder") != std::string::npos
                                      ? "2023/Март/2023-03-15/march.jpg"
                                      : kDay + "IMG_1001.JPG";

    const ProgramRun run = undo(archive, 1);
    // Keeping a file is a normal outcome and does not make the undo fail.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("Оставляю в архиве: " + (archive / kept_path).string() + ": " + c.reason + "\n"));
    EXPECT_THAT(run.out, HasSubstr("  оставлено в архиве: 1\n"));
    const auto after = snapshot(archive);
    // An assertion, because begin() of an empty map must not be dereferenced below.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->first, kept_path);
    EXPECT_EQ(after.begin()->second, kept.at(kept_path));
    // The session counts as undone even though one of its files stays in the archive.
    EXPECT_EQ(session_status(archive, 1), "undone");
  }
}

// The archive holds a JPEG whose bytes never existed at the source, so moving it back would not
// restore the HEIC. After a copy the HEIC is still there and the JPEG can go; after a move the
// JPEG is the last form of the photo and stays. The ordinary JPEG imported beside it shows that
// the rest of the session is undone as usual.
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
    // Without this check, a conversion that did not happen would let the copy round pass, since it
    // expects the JPEG to be absent after the undo.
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
    // True in both rounds: the copy is deleted, the moved file goes back to its source.
    EXPECT_FALSE(fs::exists(archive / kDay / "IMG_1000.JPG"));
  }
}

// The phone import is imitated by a folder import whose session is relabelled in the journal. Its
// files were moved and their source paths are free, so the same session would be undoable if it
// were not marked as a phone's.
TEST(Undo, APhoneImportIsRefused) {
  TempFolder temp;
  const fs::path archive = temp / "archive";
  write_photos(temp / "staging", 2);
  import_folder(temp / "staging", archive, {"--move"});
  // No WHERE is needed, as the archive has a single session.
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
  // The archive knows session 1 alone, so 9 has no row.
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
    // The archive does not exist yet, and snapshot() returns an empty map for a missing folder.
    // The finished undo is therefore expected to leave no files.
    const auto archive_before = snapshot(archive);
    import_folder(source, archive, move ? std::vector<std::string>{"--move"} : std::vector<std::string>{});

    ProgramOptions crash;
    // Set for the first undo alone. The second one runs with default options and can reach its
    // end.
    crash.env["PLIMBER_TEST_UNDO_CRASH_AFTER"] = "2";
    ProgramRun run = undo(archive, 1, {}, crash);
    // A backend ended by a signal is reported as the negative signal number. This also proves that
    // the crash point was reached, because an undo that ran through would return 0.
    ASSERT_EQ(run.exit_code, -SIGKILL) << run.out << run.err;
    expect_nothing_lost(source_before, source, archive);
    // The session must not be marked as undone before the work is finished, or the second run
    // would stop with "already undone" and leave the remaining files.
    EXPECT_EQ(session_status(archive, 1), "completed");

    run = undo(archive, 1, {"--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The totals cover all four files, so the second run also has to count those the killed one
    // had already dealt with, although the journal had not recorded the last of them.
    EXPECT_THAT(run.out,
                HasSubstr(move ? "\"removed\": 0, \"restored\": 4" : "\"removed\": 4, \"restored\": 0"));
    EXPECT_EQ(snapshot(source), source_before);
    EXPECT_EQ(snapshot(archive), archive_before);
    EXPECT_EQ(session_status(archive, 1), "undone");
    // No content may remain registered as imported, otherwise importing the photos again would
    // skip them as duplicates.
    EXPECT_THAT(journal_rows(archive, "SELECT fingerprint FROM imported_files"), IsEmpty());
  }
}

// Starts the backend with its output thrown away and kills it after `delay`.
void run_and_kill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
  // The check comes before the kill because kill() with -1 would signal every process the test may
  // signal, and with 0 its own process group.
  const pid_t pid = start_backend_quietly(args);
  ASSERT_GT(pid, 0);
  // The backend may have ended by itself during the wait. It then remains as an unreaped child, so
  // its process id cannot have been reused and the signal does no harm. Waiting for it afterwards
  // makes sure that it has stopped touching files before the caller looks at the folders.
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Unlike the test with the crash point, the kill may come before the first file, in the middle of
// a step or after the end. The checks are those that hold in all three cases, so no totals and no
// status are compared.
TEST(Undo, RandomKillsFollowedByASecondUndoLoseNothing) {
  // The fixed seed makes the delays repeat from run to run, though how far the undo gets within
  // them still depends on the machine.
  std::mt19937 random(20261219);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    // Forty numbered photos and march.jpg give 41 files to move back.
    write_photos(source, 40);
    const auto source_before = snapshot(source);
    import_folder(source, archive, {"--move"});

    const std::vector<std::string> args = {"undo", "--archive", archive.string(), "--session", "1"};
    // Between 5 and 120 milliseconds.
    run_and_kill(args, std::chrono::microseconds(std::uniform_int_distribution<int>(5000, 120000)(random)));
    expect_nothing_lost(source_before, source, archive);

    // If the killed undo had already finished, this one has nothing to do and also returns 0.
    const ProgramRun run = undo(archive, 1);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(snapshot(source), source_before);
    EXPECT_THAT(snapshot(archive), IsEmpty());
  }
}

// Journals written by versions that let an import start inside the archive: a photo recorded as
// imported from itself. Deleting the archive copy because "the source still holds it" would
// delete the only copy.
TEST(Undo, AnArchiveFileWhoseSourceIsItselfOrLiesInTheArchiveIsNeverDeleted) {
  // The import is a copy, which an undo would normally delete because the same content lies at the
  // source path. Each craft step keeps that content check true while the source is no independent
  // second copy.
  const struct {
    const char* name;
    std::function<void(const fs::path& archive, const fs::path& source)> craft;
  } cases[] = {
      {"the session's source is the archive, each row's source its own archive path",
       [](const fs::path& archive, const fs::path&) {
         journal_exec(archive, "UPDATE import_sessions SET source_path = '" + archive.string() + "'");
         journal_exec(archive, "UPDATE import_session_files SET source_path = dest_path");
       }},
      {"the session's source holds the archive (the home folder), the rows' sources are in it",
       [](const fs::path& archive, const fs::path&) {
         // The parent of the archive is the temporary folder, so every row's source lies inside
         // the session's source folder and inside the archive at once. Checking it against the
         // session folder alone would let it pass.
         journal_exec(archive,
                      "UPDATE import_sessions SET source_path = '" + archive.parent_path().string() + "'");
         journal_exec(archive, "UPDATE import_session_files SET source_path = dest_path");
       }},
      {"each source path is a second name (a hard link) of its archive file",
       [](const fs::path& archive, const fs::path& source) {
         // The two paths differ but name one and the same file, so comparing paths does not reveal
         // it. files_below() returns a finished list, which is why the sources can be removed and
         // created again inside the loop.
         for (const std::string& file : files_below(source)) {
           const std::string name = fs::path(file).filename().string();
           const fs::path in_archive =
               name == "march.jpg" ? archive / "2023/Март/2023-03-15" / name : archive / kDay / name;
           fs::remove(source / file);
           fs::create_hard_link(in_archive, source / file);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src";
    write_photos(source, 2);
    import_folder(source, archive);
    c.craft(archive, source);
    // Taken after the crafting, so it describes the state the undo finds.
    const auto before = snapshot(archive);

    // The dry run and the real undo must come to the same decision. The dry run goes first because
    // it leaves the session open.
    for (const bool dry_run : {true, false}) {
      const ProgramRun run = undo(
          archive, 1,
          dry_run ? std::vector<std::string>{"--dry-run", "--json"} : std::vector<std::string>{"--json"});
      ASSERT_EQ(run.exit_code, 0) << run.err;
      // All three files are kept, the two numbered photos and march.jpg.
      EXPECT_THAT(run.out, HasSubstr("\"removed\": 0, \"restored\": 0, \"kept\": 3"));
      EXPECT_THAT(run.out,
                  HasSubstr("исходный файл лежит в самом архиве, эта копия может быть единственной"));
      EXPECT_THAT(run.out, HasSubstr("\"reason\": \"source_in_archive\""));
      EXPECT_EQ(snapshot(archive), before);
    }
  }
}

// A journal that cannot be written, or an archive another writer holds: the undo fails in Russian
// before it touches a single file.
TEST(Undo, AJournalItCannotWriteOrABusyArchiveStopsItBeforeAnyFileIsTouched) {
  // Four combinations, since a copy undo would delete archive files and a move undo would rename
  // them, and neither may begin before the lock and a writable journal are certain.
  for (const bool move : {false, true}) {
    for (const bool busy : {false, true}) {
      SCOPED_TRACE(std::string(move ? "move" : "copy") + (busy ? ", archive busy" : ", read-only journal"));
      TempFolder temp;
      const fs::path archive = temp / "archive", source = temp / "src";
      write_photos(source, 3);
      import_folder(source, archive, move ? std::vector<std::string>{"--move"} : std::vector<std::string>{});
      const auto archive_before = snapshot(archive);
      const auto source_before = snapshot(source);
      const fs::path journal = archive / ".plimber" / "imports.sqlite3";

      int holder = -1;
      bool mounted = false;
      if (busy) {
        // An flock belongs to the open file, so the lock held here conflicts with one the backend
        // takes through its own open of the file. O_CLOEXEC keeps this descriptor from being
        // passed on to the backend.
        holder = ::open((archive / ".plimber" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
      } else {
        // Read-only for root too: the journal file bind-mounted read-only on itself.
        mounted = ::mount(journal.c_str(), journal.c_str(), nullptr, MS_BIND, nullptr) == 0;
        // Nothing is mounted and no lock is held at this point, so leaving the test here needs no
        // clean-up.
        if (!mounted) GTEST_SKIP() << "cannot bind-mount here, a read-only journal cannot be made for root";
        // Linux ignores the read-only flag while a bind mount is being made, so a second call has
        // to remount it read-only.
        ASSERT_EQ(::mount(nullptr, journal.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
      }
      const ProgramRun run = undo(archive, 1);
      // Undone before the checks, because the temporary folder cannot be removed while a file in
      // it is a mount point. MNT_DETACH takes the mount away even if something still has the file
      // open.
      if (mounted) ::umount2(journal.c_str(), MNT_DETACH);
      if (holder >= 0) ::close(holder);

      EXPECT_EQ(run.exit_code, 1);
      EXPECT_THAT(run.err, HasSubstr(busy ? "Архив занят"
                                          : "нельзя изменить, поэтому отмена импорта не "
                                            "начата и ни один файл не тронут"));
      // Snapshots leave out the journal's folder, so the lock file does not disturb the
      // comparison.
      EXPECT_EQ(snapshot(archive), archive_before);
      EXPECT_EQ(snapshot(source), source_before);
      EXPECT_EQ(session_status(archive, 1), "completed");
    }
  }
}

// Every file the backend opens, lists, writes or removes in a folder tree: inotify watches on
// each folder, read once the runs are over.
class TreeWatch {
 public:
  // IN_NONBLOCK lets events() stop when the queue is empty instead of waiting for the next event.
  explicit TreeWatch(const fs::path& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Listed before any watch, so the listing itself is not seen.
    std::vector<fs::path> folders = {root};
    // inotify does not watch sub-folders, so each folder that exists now gets a watch of its own.
    // A folder made later has none, but its creation is reported by its parent's watch.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory()) folders.push_back(entry.path());
    for (const fs::path& folder : folders) watch(folder);
  }
  // Closing the descriptor also removes its watches.
  ~TreeWatch() { ::close(fd_); }

  // "open victim.jpg", "create x.desktop", ... in the order they happened.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // The bytes are read as inotify_event structures, so the buffer needs their alignment.
    alignas(struct inotify_event) char buffer[65536];
    // Reading takes the events out of the queue, so a second call returns just what happened since
    // the first. The loop ends when read() reports an empty queue or another error.
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(p);
        // The first matching bit decides the word. Moves, attribute changes and the removal of a
        // watched folder itself have no word of their own and become "change".
        std::string what = event->mask & IN_OPEN     ? "open"
                           : event->mask & IN_ACCESS ? "read"
                           : event->mask & IN_CREATE ? "create"
                           : event->mask & IN_DELETE ? "delete"
                           : event->mask & IN_MODIFY ? "write"
                                                     : "change";
        // An event about the watched folder itself has no name and is listed with the folder's
        // path alone. If the kernel's queue overflows, the event carries watch number -1, which
        // finds no folder but still adds an entry, so the list does not look empty.
        out.push_back(what + " " + folders_[event->wd] + (event->len ? "/" + std::string(event->name) : ""));
        // Events vary in length: len counts the name with its padding and is 0 without a name.
        p += sizeof(struct inotify_event) + event->len;
      }
    }
    return out;
  }

 private:
  void watch(const fs::path& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF);
    EXPECT_GE(wd, 0) << folder;
    folders_[wd] = folder.string();
  }
  int fd_;
  // Events carry just the watch number and a name within the folder, so this map is needed to give
  // the path.
  std::map<int, std::string> folders_;
};

// Crafted journal rows pointing out of the archive, into its journal folder or out of the
// session's source folder: verify, undo, history-json and a new import read and write nothing
// outside the archive, and the journal stays whole.
TEST(Undo, CraftedJournalRowsNeverLeadAnyCommandOutsideTheArchive) {
  struct Crafted {
    const char* name;
    // Decides what the undo would do with the crafted row: delete the archive file because of its
    // source, or move it to the source path.
    bool move;
    // SQL run on the journal after the import; {archive}, {outside} and {source} are replaced.
    std::vector<std::string> sql;
    bool archive_path_crafted;                // verify reports the row
    bool trip_folder_linked_outside = false;  // the source's sub-folder replaced by a link to outside
  };
  // Appended to an UPDATE, hence the leading space. A single row is changed, so the rest of the
  // session stays ordinary and exactly one file is reported as kept.
  const std::string first_row = " WHERE id = (SELECT min(id) FROM import_session_files)";
  // The path with ".." begins with the archive's own path as text: "2024/.." leads back to the
  // archive and the next ".." to the temporary folder, where "outside" lies. A comparison of
  // prefixes would accept it. The last case changes no row at all; the recorded path is still
  // right, but a folder on the way to it has become a link.
  const std::vector<Crafted> cases = {
      {"archive path absolute outside the archive",
       false,
       {"UPDATE import_session_files SET dest_path = '{outside}/victim.jpg'" + first_row,
        "UPDATE imported_files SET dest_path = '{outside}/victim.jpg' WHERE rowid = (SELECT min(rowid) FROM "
        "imported_files)"},
       true},
      {"archive path climbing out with ..",
       false,
       {"UPDATE import_session_files SET dest_path = '{archive}/2024/../../outside/victim.jpg'" + first_row,
        "UPDATE imported_files SET dest_path = '{archive}/2024/../../outside/victim.jpg' WHERE rowid = "
        "(SELECT "
        "min(rowid) FROM imported_files)"},
       true},
      {"archive path inside .plimber",
       false,
       {"UPDATE import_session_files SET dest_path = '{archive}/.plimber/imports.sqlite3'" + first_row,
        "UPDATE imported_files SET dest_path = '{archive}/.plimber/imports.sqlite3' WHERE rowid = (SELECT "
        "min(rowid) FROM imported_files)"},
       true},
      {"a copy's source outside the session folder, with the same content",
       false,
       {"UPDATE import_session_files SET source_path = '{outside}/victim.jpg'" + first_row},
       false},
      {"a move's source outside the session folder (the autostart folder)",
       true,
       {"UPDATE import_session_files SET source_path = '{outside}/autostart/evil.desktop'" + first_row},
       false},
      {"a move's source climbing out of the session folder with ..",
       true,
       {"UPDATE import_session_files SET source_path = '{source}/../outside/autostart/evil.desktop'" +
        first_row},
       false},
      {"a move's source folder replaced by a link to outside", true, {}, false, true},
  };
  // Works on its own copy of the SQL. The search starts from the beginning after each replacement,
  // so a value must not contain its own placeholder, or the loop would not end.
  const auto fill = [](std::string sql, const fs::path& archive, const fs::path& outside,
                       const fs::path& source) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"{archive}", archive.string()}, {"{outside}", outside.string()}, {"{source}", source.string()}})
      for (size_t at; (at = sql.find(key)) != std::string::npos;) sql.replace(at, key.size(), value);
    return sql;
  };
  for (const Crafted& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path archive = temp / "archive", source = temp / "src", outside = temp / "outside";
    write_photos(source, 2);
    // The victim holds the very content of the first photo: a row naming it passes every content
    // check.
    write_file(outside / "victim.jpg", read_file(source / "IMG_1000.JPG"));
    fs::create_directories(outside / "autostart");
    import_folder(source, archive, c.move ? std::vector<std::string>{"--move"} : std::vector<std::string>{});
    for (const std::string& sql : c.sql) journal_exec(archive, fill(sql, archive, outside, source));
    if (c.trip_folder_linked_outside) {
      // The move has already taken march.jpg out of this folder, so no photo is lost with it.
      fs::remove_all(source / "trip");
      fs::create_directory_symlink(outside / "autostart", source / "trip");
    }
    // Reads the files in the outside folder and must therefore come before the watch starts, or
    // the test would record its own reads.
    const auto outside_before = snapshot(outside);
    write_file(temp / "more" / "IMG_2000.JPG", fixture("engine/day-green.jpg"));

    TreeWatch watch(outside);
    const ProgramRun verify = run_backend({"verify", "--archive", archive.string(), "--limit", "0"});
    const ProgramRun history = run_backend({"history-json", "--archive", archive.string()});
    const ProgramRun undone = undo(archive, 1, {"--json"});
    const ProgramRun imported = import_folder(temp / "more", archive);
    // Has to come before the next snapshot of the outside folder, which opens the files there and
    // would raise events itself.
    EXPECT_THAT(watch.events(), IsEmpty()) << "something outside the archive was touched";

    // A crafted source path does not concern verify, which is then expected to find the archive in
    // order.
    if (c.archive_path_crafted) {
      EXPECT_EQ(verify.exit_code, 1) << verify.err;
      EXPECT_THAT(verify.out, HasSubstr("  пропущена запись журнала: "));
      EXPECT_THAT(verify.out, HasSubstr("(запись журнала указывает за пределы архива)"));
    } else {
      EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
    }
    EXPECT_EQ(history.exit_code, 0) << history.err;
    ASSERT_EQ(undone.exit_code, 0) << undone.err;
    EXPECT_THAT(undone.out, HasSubstr("Пропускаю запись журнала: "));
    EXPECT_THAT(undone.out, HasSubstr(": запись журнала указывает за пределы архива\n"));
    // The row is refused, but the undo goes on with the other two and ends with 0.
    EXPECT_THAT(undone.out, HasSubstr("\"kept\": 1,"));
    EXPECT_THAT(undone.out, HasSubstr("\"reason\": \"outside_archive\""));
    EXPECT_EQ(snapshot(outside), outside_before);
    // snapshot() lists files alone, so this also catches a folder created there.
    EXPECT_TRUE(fs::is_empty(outside / "autostart"));
    // A sound SQLite database answers with the single row "ok". This matters most for the row that
    // names the journal file itself as an archive photo.
    EXPECT_EQ(journal_rows(archive, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // The refused row must not keep the archive from taking new photos.
    EXPECT_THAT(imported.out, HasSubstr("  imported: 1\n"));
  }
}

// A memory card as a loop image: FAT (vfat in the kernel) where the kernel has it, else exFAT
// through FUSE, the file system of most SDXC cards. Both show every file as 0777 (or the
// mount's mask) and keep no permissions of their own.
class CardImage {
 public:
  // Gives up at the first step that fails and leaves mounted_ false, so callers have to ask
  // mounted() before using the folder. Until then the mount point is an ordinary empty folder on
  // the local disk.
  CardImage(const fs::path& image, const fs::path& mount_point, const std::string& format)
      : mount_point_(mount_point) {
    fs::create_directories(mount_point);
    // Setting up a loop device and mounting it need root.
    if (::geteuid() != 0) return;
    const bool made =
        run_program({"truncate", "-s", "24M", image.string()}).exit_code == 0 &&
        run_program({format == "vfat" ? "mkfs.vfat" : "mkfs.exfat", image.string()}).exit_code == 0;
    if (!made) return;
    const ProgramRun loop = run_program({"losetup", "--find", "--show", image.string()});
    if (loop.exit_code != 0) return;
    // losetup prints the device's path and a line break; "/dev/loop0\n" becomes "/dev/loop0". It
    // is stored before the mount is tried, so the destructor releases the device even if mounting
    // fails.
    device_ = loop.out.substr(0, loop.out.find('\n'));
    mounted_ = format == "vfat"
                   ? run_program({"mount", "-t", "vfat", device_, mount_point.string()}).exit_code == 0
                   : run_program({"mount.exfat-fuse", device_, mount_point.string()}).exit_code == 0;
  }
  ~CardImage() {
    // The file system uses the loop device, so it is unmounted before the device is detached.
    if (mounted_) run_program({"umount", mount_point_.string()});
    if (!device_.empty()) run_program({"losetup", "--detach", device_});
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path mount_point_;
  std::string device_;
  bool mounted_ = false;
};

mode_t mode_of(const fs::path& path) {
  // Zeroed first, so a path that cannot be read gives mode 0 and not leftover bytes. The mask
  // below drops the file type and keeps the permission, set-id and sticky bits.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Photos moved off a card get the user's normal mode in the archive, not the card's 0777; the
// undo puts them back on the card, where no permission can be set.
TEST(Undo, AMoveFromAMemoryCardIsImportedWithNormalModesAndUndoneBackOntoTheCard) {
  // umask() can be read only by setting it, so the old value is put back at once. With a mask of
  // 022, the expected mode 0666 & ~mask is 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  int cards = 0;
  for (const std::string format : {"vfat", "exfat"}) {
    SCOPED_TRACE(format);
    TempFolder temp;
    // Declared after the temporary folder and so destroyed before it: the card is unmounted before
    // the folder that holds its image and mount point is removed.
    CardImage card(temp / "card.img", temp / "card", format);
    if (!card.mounted()) {
      std::cout << "[ INFO     ] a " << format
                << " card image cannot be mounted here (no loop device, tool or "
                << "kernel support); that format is not run\n";
      // One format that cannot be mounted does not keep the other from being tested.
      continue;
    }
    ++cards;
    const fs::path archive = temp / "archive", dcim = temp / "card" / "DCIM";
    write_photos(dcim, 3);
    const auto card_before = snapshot(dcim);
    // If the card already showed the user's normal mode, the check after the import would pass
    // even with modes copied from the card.
    ASSERT_NE(mode_of(dcim / "IMG_1000.JPG"), 0666u & ~mask) << "the card should show its own bits";

    import_folder(dcim, archive, {"--move"});
    EXPECT_THAT(files_below(dcim), IsEmpty());
    for (const std::string& file : files_below(archive))
      EXPECT_EQ(mode_of(archive / file), 0666u & ~mask) << file;

    const ProgramRun run = undo(archive, 1, {"--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Three numbered photos and march.jpg. A permission that cannot be set on the card must not
    // turn a restored file into a kept one.
    EXPECT_THAT(run.out, HasSubstr("\"removed\": 0, \"restored\": 4, \"kept\": 0"));
    EXPECT_EQ(snapshot(dcim), card_before);
    EXPECT_THAT(files_below(archive), IsEmpty());
  }
  // With no format run, nothing was checked, so the test is reported as skipped and not as passed.
  if (cards == 0)
    GTEST_SKIP() << "no card image could be mounted here (needs root, a loop device and vfat or exFAT)";
}

}  // namespace
}  // namespace nolika_test
