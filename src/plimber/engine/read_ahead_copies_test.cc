/*
 * Runs read-ahead copying on real folders and checks what is left on disk. One test uses a 2 MiB
 * tmpfs that cannot hold both files; the other destroys the copies after committing only the first
 * of five. A copy is obtained with take(index) and kept with commit(false). DayFolders is declared
 * before the copies that use it, so it outlives them.
 */
#include "plimber/engine/read_ahead_copies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plimber/common/errors.h"
#include "plimber/engine/engine_test_util.h"

namespace plimber {
namespace {

using namespace engine_test;
using testing::HasSubstr;

TEST(ReadAheadCopies, ALaterFileNeverTakesTheRoomOfTheFileInTurn) {
  TempDir temp;
  const fs::path archive = temp / "archive";
  // 2m is 2048 KiB: 1400 or 800 KiB fits alone, 1400 + 800 = 2200 KiB does not.
  Tmpfs disk(archive, "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path big = write_file(temp / "src" / "big.mov", std::string(1400 * 1024, 'b'));
  const fs::path late = write_file(temp / "src" / "late.mov", std::string(800 * 1024, 'l'));
  const std::string big_copy = archive / "a" / "big.mov", late_copy = archive / "b" / "late.mov";
  const std::vector<CopyJob> jobs = {{big.native(), big_copy, 1400 * 1024}, {late.native(), late_copy, 800 * 1024}};
  // Repeated from empty folders, since a wrong order between the two copies may show only in some
  // runs.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(archive / "a");
    fs::remove_all(archive / "b");
    DayFolders day_folders(archive);
    ReadAheadCopies copies(jobs, archive, day_folders, /*room_kept_free=*/0);
    // Both fit one after the other only if the second waits for the first.
    copies.take(0).commit(false);
    EXPECT_EQ(fs::file_size(archive / "a" / "big.mov"), 1400u * 1024);
    try {
      copies.take(1);
      ADD_FAILURE() << "the second file fitted";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(late.string()));
      // 28 is ENOSPC on Linux: the failure has to be the full disk, not some other error.
      EXPECT_THAT(error.what(), HasSubstr("(os error 28)"));
    }
    EXPECT_THAT(entries_under(archive / "b"), testing::IsEmpty());
  }
}

TEST(ReadAheadCopies, DroppedBeforeTheirTurnCopiesLeaveNoFileAndNoFolderMadeForThem) {
  TempDir temp;
  const fs::path archive = temp / "archive";
  fs::create_directories(archive / "2024" / "Май");
  // The second file's folder is new, the third's year too.
  const std::vector<std::string> folders = {"2024/Май/2024-05-01", "2024/Май/2024-05-02",
                                            "2025/Январь/2025-01-01", "2025/Январь/2025-01-02",
                                            "2025/Январь/2025-01-03"};
  std::vector<std::string> sources, copies_at;  // what the jobs' views show
  for (size_t i = 0; i < folders.size(); ++i) {
    const fs::path source = write_file(temp / "src" / (std::to_string(i) + ".jpg"), std::string(100000, 'x'));
    sources.push_back(source);
    copies_at.push_back(archive / folders[i] / source.filename());
  }
  std::vector<CopyJob> jobs;
  for (size_t i = 0; i < folders.size(); ++i) jobs.push_back({sources[i], copies_at[i], 100000});
  {
    // This scope ends with four jobs never taken; the archive is listed only after both objects
    // are gone.
    DayFolders day_folders(archive);
    ReadAheadCopies copies(jobs, archive, day_folders);
    copies.take(0).commit(false);
  }
  // 2024/Май existed beforehand and stays; 2024-05-02 and the whole 2025 branch must not.
  EXPECT_THAT(entries_under(archive),
              testing::ElementsAre("2024", "2024/Май", "2024/Май/2024-05-01", "2024/Май/2024-05-01/0.jpg"));
}

}  // namespace
}  // namespace plimber
