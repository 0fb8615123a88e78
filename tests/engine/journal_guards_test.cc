// What guards an archive's journal, with the built backend on real archives: a writer running
// keeps other writers out and the check counts its files as in flight; a journal of a newer
// program or a damaged one is refused before anything changes; a re-sort keeps adopted files
// found; a write-protected archive can still be read.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;

// Each test builds a small archive with a real import, puts it into one special state (lock held,
// journal altered, file misplaced, mount read-only, user without write access) and runs backend
// commands on it. Refusals are proved by comparing a snapshot of the archive, and in the journal
// tests the journal's bytes too, taken after the test's own last change and again after the
// command. Reading commands are judged by exit code and output. The expected messages are matched
// in the backend's Russian wording, so a change of wording there breaks these tests.
const std::string kDay = "2024/Май/2024-05-01/";

// The archive's writer lock held by this test as another writer would hold it: an exclusive
// flock on ".plimber/lock" with the record of what it does and since when.
class HeldLock {
 public:
  // LOCK_NB makes a lock that is already taken fail at once instead of hanging the test. O_CLOEXEC
  // keeps the descriptor out of the backends started meanwhile, so the lock depends on this object
  // alone.
  HeldLock(const fs::path& archive, const std::string& activity, std::time_t started) {
    fs::create_directories(archive / ".plimber");
    fd_ = ::open((archive / ".plimber" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << "the lock is taken already";
    const std::string record = activity + "\n" + std::to_string(started) + "\n" + std::to_string(::getpid()) + "\n";
    // Emptied first, and only once the lock is held, so that no tail of a longer earlier record
    // stays behind the new one. The record is three lines: activity, start in seconds, pid.
    EXPECT_EQ(::ftruncate(fd_, 0), 0);
    EXPECT_EQ(::pwrite(fd_, record.data(), record.size(), 0), static_cast<ssize_t>(record.size()));
  }
  // Closing the descriptor releases the flock; the file and its record stay on disk.
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_ = -1;
};

// Gives the time as the refusal message shows it, in this process's time zone. "09:05" and its end
// mark take 6 of the 8 bytes.
std::string local_minute(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// Replaces only arguments that equal ARCHIVE as a whole. The list is taken by value, so the
// caller's table keeps its placeholders.
std::vector<std::string> with_archive(std::vector<std::string> args, const fs::path& archive) {
  for (std::string& arg : args)
    if (arg == "ARCHIVE") arg = archive.string();
  return args;
}

// Runs every command at once and gives their runs in the same order.
std::vector<ProgramRun> run_all(const std::vector<std::vector<std::string>>& commands) {
  // Sized before the threads start, so each thread writes a slot of its own and the vector never
  // moves; no mutex is needed. The index is captured by value because the loop goes on changing
  // it.
  std::vector<ProgramRun> runs(commands.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < commands.size(); ++i) threads.emplace_back([&, i] { runs[i] = run_backend(commands[i]); });
  for (std::thread& t : threads) t.join();
  return runs;
}

// The main database file alone, byte for byte, to show that a command did not write to it.
std::string store_bytes(const fs::path& archive) { return read_file(archive / ".plimber" / "imports.sqlite3"); }

TEST(WriterLock, WritersWaitThenAreRefusedWhileTheCheckCountsTheWritersFilesInFlight) {
  TempFolder temp;
  const fs::path archive = temp / "archive";
  write_photos(temp / "src", 2);
  import_folder(temp / "src", archive);
  // Put in by hand before the writer began: untracked. Written after: the writer's, in flight.
  write_file(archive / kDay / "by hand.jpg", fixture("engine/day-green.jpg"));
  // The lock record holds whole seconds. More than one second of sleep puts the file above into an
  // earlier second than `started`: written at 10.9, it is followed by a start at 12, not at 10.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::time_t started = std::time(nullptr);
  HeldLock lock(archive, "импорт", started);
  write_file(archive / kDay / "IMG_2000.JPG", fixture("engine/day-red.jpg") + "placed");
  // Taken after the test's last own write, so any later difference comes from a command.
  const auto before = snapshot(archive);

  ProgramRun check = run_backend({"verify", "--archive", archive.string(), "--json"});
  EXPECT_EQ(check.exit_code, 1) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("Архив сейчас пополняется, проверка покажет файлы, ещё не записанные в журнал\n"));
  EXPECT_THAT(check.out, HasSubstr("\"untracked\": 1,"));
  EXPECT_THAT(check.out, HasSubstr("\"in_flight\": 1, \"writer_running\": true}"));
  EXPECT_THAT(check.out, HasSubstr("by hand.jpg"));
  // The writer's file is counted in flight but must not be named as a finding, unlike the one put
  // in by hand.
  EXPECT_THAT(check.out, testing::Not(HasSubstr("IMG_2000.JPG")));
  // Reading the history must work while the lock is held.
  ProgramRun history = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_EQ(history.exit_code, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\"id\": 1,"));

  // Every writer, all at once: each waits its two seconds, then names the running import.
  const std::vector<std::vector<std::string>> writers = {
      {"import", "--source", (temp / "src").string(), "--dest", "ARCHIVE"},
      {"resort", "--archive", "ARCHIVE"},
      {"reset-journal", "--archive", "ARCHIVE"},
      {"undo", "--archive", "ARCHIVE", "--session", "1"},
      {"verify", "--archive", "ARCHIVE", "--adopt-untracked"},
      {"clear-staging", "--archive", "ARCHIVE"},
  };
  std::vector<std::vector<std::string>> commands;
  for (const auto& w : writers) commands.push_back(with_archive(w, archive));
  const auto wait_start = std::chrono::steady_clock::now();
  const std::vector<ProgramRun> runs = run_all(commands);
  // run_all returns when the slowest command is done, so this shows that at least one waited two
  // seconds, not that each did.
  EXPECT_GE(std::chrono::steady_clock::now() - wait_start, std::chrono::seconds(2)) << "nobody waited";
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(writers[i][0]);
    EXPECT_EQ(runs[i].exit_code, 1) << runs[i].out << runs[i].err;
    EXPECT_THAT(runs[i].err, HasSubstr("Архив занят: сейчас идёт импорт (начат в " + local_minute(started) +
                                       "). Дождитесь его окончания."));
  }
  EXPECT_EQ(snapshot(archive), before);
  // The one session is from the setup: the refused import left no session of its own.
  EXPECT_THAT(journal_rows(archive, "SELECT count(*) FROM import_sessions"), testing::ElementsAre("1"));
}

// An archive of three imported photos, a misplaced one that a re-sort would move, and a source
// with a new photo for an import.
struct Prepared {
  // Both lie inside the caller's TempFolder, which has to outlive them.
  fs::path archive, more;
};

// The misplaced file is written after the import, so the journal does not know it until it is
// adopted. `photos` is not the number of imported files: with 2, the tests below find 3.
Prepared prepare(const TempFolder& temp, int photos = 2) {
  Prepared p{temp / "archive", temp / "more"};
  write_photos(temp / "src", photos);
  import_folder(temp / "src", p.archive);
  write_file(p.archive / "unsorted" / "misplaced.jpg", fixture("engine/day-green.jpg"));
  write_file(p.more / "new.jpg", fixture("engine/day-red.jpg") + "new");
  return p;
}

// The commands that change an archive on the journal's word.
std::vector<std::vector<std::string>> trusting_writers(const Prepared& p) {
  // The import has to stay first: the test of the damaged journal removes it by position.
  return {
      {"import", "--source", p.more.string(), "--dest", p.archive.string()},
      {"resort", "--archive", p.archive.string()},
      {"undo", "--archive", p.archive.string(), "--session", "1"},
      {"verify", "--archive", p.archive.string(), "--adopt-untracked"},
  };
}

TEST(Journal, OfANewerProgramIsReadButNeverWritten) {
  TempFolder temp;
  const Prepared p = prepare(temp);
  journal_exec(p.archive, "PRAGMA user_version = 99");
  // Both baselines are taken after the version is raised, so that this test's own change is not
  // blamed on a command.
  const auto before = snapshot(p.archive);
  const std::string journal = store_bytes(p.archive);

  for (const auto& args : trusting_writers(p)) {
    SCOPED_TRACE(args[0]);
    const ProgramRun run = run_backend(args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("Журнал создан более новой версией НОЛИКА; обновите программу."));
    EXPECT_EQ(snapshot(p.archive), before) << "changed the archive";
    EXPECT_EQ(store_bytes(p.archive), journal) << "wrote the journal";
  }
  const ProgramRun history = run_backend({"history-json", "--archive", p.archive.string()});
  EXPECT_EQ(history.exit_code, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\"imported\": 3,"));
  const ProgramRun check = run_backend({"verify", "--archive", p.archive.string()});
  // Three files, though four photos lie in the archive: the misplaced one has no journal entry and
  // is not among those checked.
  EXPECT_THAT(check.out, HasSubstr("  проверено файлов: 3\n  в порядке: 3\n")) << check.err;
  EXPECT_EQ(store_bytes(p.archive), journal);
}

TEST(Journal, DamagedIsNamedAndRefusedBeforeAnythingChanges) {
  TempFolder temp;
  const Prepared p = prepare(temp, 40);
  // The first page of the table of imported contents overwritten.
  const auto root = journal_rows(p.archive, "SELECT rootpage FROM sqlite_master WHERE name = 'imported_files'");
  ASSERT_EQ(root.size(), 1u);
  const auto page_size = std::stol(journal_rows(p.archive, "PRAGMA page_size").at(0));
  {
    const int fd = ::open((p.archive / ".plimber" / "imports.sqlite3").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string garbage(static_cast<size_t>(page_size), '\xff');
    // SQLite counts pages from 1, hence the minus one: page 5 with 4096-byte pages begins at byte
    // 16384.
    ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), (std::stol(root[0]) - 1) * page_size),
              static_cast<ssize_t>(garbage.size()));
    ::close(fd);
  }
  const auto before = snapshot(p.archive);
  const std::string journal = store_bytes(p.archive);

  auto commands = trusting_writers(p);
  commands.erase(commands.begin());  // an import does not check the whole journal first
  commands.push_back({"verify", "--archive", p.archive.string()});
  for (const auto& args : commands) {
    // verify runs twice in this list. Adding the last argument when there are more than three
    // tells "verify --adopt-untracked" from plain "verify".
    SCOPED_TRACE(args[0] + (args.size() > 3 ? " " + args.back() : ""));
    const ProgramRun run = run_backend(args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr("Журнал импорта повреждён: " + (p.archive / ".plimber" / "imports.sqlite3").string() +
                                   ": Page " + root[0]));
    EXPECT_EQ(snapshot(p.archive), before) << "changed the archive";
    EXPECT_EQ(store_bytes(p.archive), journal) << "wrote the journal";
  }
}

TEST(Resort, AfterAnAdoptionLeavesNothingMissing) {
  TempFolder temp;
  const Prepared p = prepare(temp);
  // Adoption has to come first: it gives the misplaced file a journal entry, and the re-sort must
  // then carry that entry along when it moves the file.
  ProgramRun run = run_backend({"verify", "--archive", p.archive.string(), "--adopt-untracked"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  run = run_backend({"resort", "--archive", p.archive.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("  imported: 1\n"));
  ASSERT_TRUE(fs::exists(p.archive / kDay / "misplaced.jpg"));

  run = run_backend({"verify", "--archive", p.archive.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // The three imported files and the adopted one. A move that the journal had missed would show
  // here as a missing file.
  EXPECT_THAT(run.out, HasSubstr("  проверено файлов: 4\n  в порядке: 4\n  изменено: 0\n  пропало: 0\n"));
  // The journal follows every move, the imported files' rows too.
  for (const std::string& path : journal_rows(p.archive, "SELECT dest_path FROM imported_files"))
    EXPECT_TRUE(fs::exists(path)) << path;
}

// The backend run with `view` a read-only bind mount of `folder`, seen by it alone (a mount
// namespace of its own). Exit code 77 when this machine does not allow it.
ProgramRun run_on_read_only_view(const fs::path& folder, const fs::path& view, std::vector<std::string> args,
                                 const fs::path& scratch) {
  // The mount point has to exist before the bind. Output goes to fixed names in `scratch`, so
  // calls that share a scratch folder must run one after another.
  fs::create_directories(view);
  const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
  const pid_t pid = ::fork();
  // The child leaves only through execv or _exit, so it never runs the test program's exit
  // handlers or flushes its copied buffers.
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    // A new namespace may still share mount events with the old one. Making the whole tree private
    // keeps the mounts below from showing up in the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount(folder.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
    // A first bind mount ignores MS_RDONLY; it takes this second call, a remount, to make the view
    // read-only.
    if (::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) ::_exit(77);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<std::string> argv = {NOLIKA_BACKEND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into argv's strings, so argv must not change from here on. execv needs the null
    // pointer at the end.
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramRun run;
  // Death by a signal becomes a negative number, such as -11 for SIGSEGV, which no exit code can
  // equal.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  // With 77 the child stopped before opening its output files, so they may be absent or hold an
  // earlier call's text.
  if (run.exit_code != 77) {
    run.out = read_file(out);
    run.err = read_file(err);
  }
  return run;
}

TEST(ReadOnlyArchive, HistoryAndCheckWorkOnAReadOnlyMount) {
  TempFolder temp;
  const fs::path archive = temp / "archive";
  write_photos(temp / "src", 2);
  import_folder(temp / "src", archive);
  fs::create_directories(temp / "empty archive");
  // Outside the child's namespace this stays an empty folder, and the mount goes away with the
  // child. That lets the same path serve for both archives.
  const fs::path view = temp / "view";

  ProgramRun history = run_on_read_only_view(archive, view, {"history-json", "--archive", view.string()}, temp.path());
  if (history.exit_code == 77) GTEST_SKIP() << "no private read-only bind mount here (needs root and mount namespaces)";
  EXPECT_EQ(history.exit_code, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\"imported\": 3,"));
  const ProgramRun check = run_on_read_only_view(archive, view, {"verify", "--archive", view.string()}, temp.path());
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  const ProgramRun json =
      run_on_read_only_view(archive, view, {"verify", "--archive", view.string(), "--json"}, temp.path());
  EXPECT_THAT(json.out, HasSubstr("\"checked\": 3, \"intact\": 3,")) << json.err;
  // No journal at all on a read-only archive: an empty history, nothing made.
  history = run_on_read_only_view(temp / "empty archive", view, {"history-json", "--archive", view.string()}, temp.path());
  EXPECT_EQ(history.exit_code, 0) << history.err;
  EXPECT_EQ(history.out, "[]\n");
  EXPECT_FALSE(fs::exists(temp / "empty archive" / ".plimber"));
}

TEST(ReadOnlyArchive, HistoryAndCheckWorkForAUserWhoMayNotWrite) {
  // Only root may switch to another user id, and root itself would not be held back by file
  // permissions.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the backend as another user";
  TempFolder temp;
  const fs::path archive = temp / "archive";
  write_photos(temp / "src", 2);
  import_folder(temp / "src", archive);
  // Lets other users list and enter the temporary folder; nothing gives them leave to write.
  fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  // --clear-groups drops root's supplementary groups too, which could otherwise still grant
  // access.
  const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                              NOLIKA_BACKEND_PATH};
  auto run_as_nobody = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = as_nobody;
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
  };
  // Tries the backend without an archive first, so that a program this user cannot start leads to
  // a skip and not to a failure blamed on reading.
  const ProgramRun probe = run_as_nobody({"--help"});
  if (probe.exit_code != 0) GTEST_SKIP() << "the backend cannot be run as nobody here (a checkout in a private folder?)";

  const ProgramRun history = run_as_nobody({"history-json", "--archive", archive.string()});
  EXPECT_EQ(history.exit_code, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\"imported\": 3,"));
  const ProgramRun check = run_as_nobody({"verify", "--archive", archive.string(), "--json"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_THAT(check.out, HasSubstr("\"checked\": 3, \"intact\": 3,"));
  // SQLite keeps shared memory in a -shm file beside a database in WAL mode, and even a reader may
  // create it. Its absence shows that these two commands left none behind.
  EXPECT_FALSE(fs::exists(archive / ".plimber" / "imports.sqlite3-shm")) << "a reader wrote beside the journal";
}

}  // namespace
}  // namespace nolika_test
