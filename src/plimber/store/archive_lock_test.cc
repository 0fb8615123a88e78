/*
 * Checks the archive's writer lock between real processes, since within one process a second
 * acquisition shares the first hold instead of competing. A forked child takes the lock, reports
 * the outcome through one pipe and keeps the lock until the other pipe closes or it is killed.
 * Around it the tests cover waiting and timing out, takeover, death of the holder, nested
 * acquisition, folder creation and the busy text.
 */
#include "plimber/store/archive_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "plimber/common/errors.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;

// Has to give the same zero-padded hour and minute as archive_busy_text; "10:35" and its
// terminator take six of the eight bytes.
std::string local_minute(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// Another process holding the archive's lock until release() (or its death).
class WriterInChild {
 public:
  WriterInChild(const fs::path& archive, const std::string& activity) {
    // `ready` brings one answer byte from the child; `hold` carries no data, and its closing is
    // the signal to let go.
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // The child closes its own copy of the write end of `hold`; while that stayed open, its read
    // below would never see the end of the pipe. It leaves by _exit, so it never returns into the
    // test run it was forked from.
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      char answer = 'y';
      try {
        ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, activity, 0ms);
        (void)!::write(ready[1], &answer, 1);
        char byte;
        // Blocks until the parent closes its end, when read returns 0. The lock is then destroyed
        // at the end of the try block, before _exit.
        while (::read(hold[0], &byte, 1) > 0) {
        }
      } catch (...) {
        answer = 'n';
        (void)!::write(ready[1], &answer, 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    release_fd_ = hold[1];
    char answer = 0;
    // Waits for the child's answer, so the lock is already taken or refused when the constructor
    // returns. A child that dies without answering ends the pipe, which counts as not held.
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~WriterInChild() {
    // Must come before wait(): a child still blocked on the pipe would never end, and waitpid
    // would hang.
    release();
    wait();
  }
  bool held() const { return held_; }
  // The child lets the lock go and ends.
  void release() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
  }
  // Only sends the signal; call wait() afterwards to be sure that the process, and its lock with
  // it, is gone.
  void kill() { ::kill(pid_, SIGKILL); }
  void wait() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    // Keeps the destructor from waiting a second time for a child already reaped.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

// Whether another process gets the lock at once.
bool free_for_another_process(const fs::path& archive) {
  // The child inherits this process's registry, but own_hold compares process ids, so it really
  // competes for the file. It is ended and reaped before the function returns, so the probe leaves
  // no lock behind.
  WriterInChild other(archive, "импорт");
  return other.held();
}

TEST(ArchiveWriterLock, SecondWriterWaitsThenNamesTheRunningActivityAndItsStart) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "Архив";
  // The child's start lies between `before` and `after`. If the minute turns in between, say from
  // 10:35 to 10:36, either text is right.
  const auto before = std::chrono::system_clock::now();
  WriterInChild first(archive, "импорт");
  ASSERT_TRUE(first.held());
  const auto after = std::chrono::system_clock::now();

  EXPECT_EQ(ArchiveWriterLock::running_activity(archive), "импорт");
  const auto start = std::chrono::steady_clock::now();
  try {
    ArchiveWriterLock::acquire(archive, "сброс журнала импорта", 300ms);
    FAIL() << "a second writer got the lock";
  } catch (const Error& busy) {
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "gave up before its wait";
    const std::string text = busy.what();
    EXPECT_THAT(text, AnyOf(Eq("Архив занят: сейчас идёт импорт (начат в " + local_minute(before) +
                               "). Дождитесь его окончания."),
                            Eq("Архив занят: сейчас идёт импорт (начат в " + local_minute(after) +
                               "). Дождитесь его окончания.")));
  }
}

TEST(ArchiveWriterLock, WaitingWriterTakesOverWhenTheFirstEnds) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "Архив";
  WriterInChild first(archive, "импорт");
  ASSERT_TRUE(first.held());
  // Releases from a second thread because the main one is blocked inside acquire meanwhile.
  std::thread ender([&] {
    std::this_thread::sleep_for(200ms);
    first.release();
  });
  // Bounded generously: a busy machine may be slow to run the child's exit.
  ArchiveWriterLock second = ArchiveWriterLock::acquire(archive, "перенос файлов по датам", 20s);
  ender.join();
  EXPECT_EQ(ArchiveWriterLock::running_activity(archive), "перенос файлов по датам");
  EXPECT_FALSE(free_for_another_process(archive));
  second.release();
  EXPECT_EQ(ArchiveWriterLock::running_activity(archive), std::nullopt);
  EXPECT_TRUE(free_for_another_process(archive));
}

TEST(ArchiveWriterLock, KilledWriterLeavesTheArchiveFree) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "Архив";
  WriterInChild first(archive, "импорт");
  ASSERT_TRUE(first.held());
  first.kill();
  first.wait();
  // The killed child never ran ~Hold, so its record is still in the file. The answer must come
  // from the free lock, not from that text.
  EXPECT_EQ(ArchiveWriterLock::running_activity(archive), std::nullopt);
  EXPECT_NO_THROW(ArchiveWriterLock::acquire(archive, "импорт", 0ms));
}

TEST(ArchiveWriterLock, NestedAcquisitionInOneProcessSharesTheHold) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "Архив";
  ArchiveWriterLock outer = ArchiveWriterLock::acquire(archive, "импорт с телефона", 0ms);
  {
    // Another spelling of the same folder is the same lock.
    ArchiveWriterLock inner = ArchiveWriterLock::acquire(temp.path() / "." / "Архив" / "", "импорт", 0ms);
    // The hold keeps the activity it was first taken with; the inner "импорт" is dropped.
    EXPECT_EQ(ArchiveWriterLock::running_activity(archive), "импорт с телефона");
  }
  EXPECT_FALSE(free_for_another_process(archive)) << "the inner release let the outer hold go";
  outer.release();
  EXPECT_TRUE(free_for_another_process(archive));
}

TEST(ArchiveWriterLock, AskingCreatesNothingAndTakingMakesTheFolders) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "new" / "Архив";
  // Two levels are missing here, so a folder made by merely asking would show in the next check.
  EXPECT_EQ(ArchiveWriterLock::running_writer(archive), std::nullopt);
  EXPECT_FALSE(fs::exists(temp / "new"));
  {
    ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, "импорт", 0ms);
    EXPECT_TRUE(fs::is_regular_file(archive / ".plimber" / "lock"));
  }
  nolika_test::write_file(temp / "file", "x");
  try {
    // A plain file stands where a parent folder is needed, so acquire fails while making folders,
    // before there is a lock file.
    ArchiveWriterLock::acquire(temp / "file" / "Архив", "импорт", 0ms);
    FAIL() << "a lock below a file";
  } catch (const Error& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("Не удалось занять архив"));
    EXPECT_THAT(failure.what(), HasSubstr("находится файл"));
  }
}

TEST(ArchiveWriterLock, BusyTextWithoutARecordStillSaysTheArchiveIsBusy) {
  EXPECT_EQ(archive_busy_text({}), "Архив занят другой программой НОЛИКА. Дождитесь окончания её работы.");
  // 2024-05-01 10:35 local, however the machine's zone is set.
  std::tm local{};
  // Years count from 1900 and months from 0, so 124 and 4 mean May 2024. With tm_isdst at -1,
  // mktime itself works out whether summer time applies.
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 10;
  local.tm_min = 35;
  local.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(archive_busy_text({"импорт", at}),
            "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.");
}

}  // namespace
}  // namespace plimber
