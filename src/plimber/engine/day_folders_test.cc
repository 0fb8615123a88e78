#include "plimber/engine/day_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "plimber/common/errors.h"
#include "plimber/engine/engine_test_util.h"
#include "plimber/engine/file_transfer.h"

namespace plimber {
namespace {

using namespace engine_test;

// The copy workers and the import loop ask for the same folders at once: each is made once,
// none fails, and a killed run's leftover in a folder that was there before is cleared.
TEST(DayFolders, ThreadsAskingForTheSameFoldersGetEachMadeOnce) {
  TempDir temp;
  const fs::path archive = temp / "archive";
  const fs::path old_day = archive / "2020" / "Май" / "2020-05-01";
  const fs::path leftover =
      write_file(old_day / (std::string(kPartialPrefix) + "0123456789ab-IMG.JPG"), "part");
  std::vector<fs::path> days = {old_day};
  for (int d = 1; d <= 40; ++d)
    days.push_back(archive / "2021" / (d % 2 ? "Март" : "Апрель") /
                   ("2021-0" + std::to_string(3 + d % 2) + "-" + std::to_string(10 + d)));
  DayFolders folders(archive);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (const fs::path& day : days) folders.prepare(day);
    });
  for (std::thread& thread : threads) thread.join();
  for (const fs::path& day : days) EXPECT_TRUE(fs::is_directory(day)) << day;
  EXPECT_FALSE(fs::exists(leftover));
}

// What a run leaves when it ends early: the folders it made and filled, and the ones that were
// there before (empty or not); the folders it made for nothing go.
TEST(DayFolders, RemovingTheEmptyOnesKeepsFilledAndEarlierFolders) {
  TempDir temp;
  const fs::path archive = temp / "archive";
  fs::create_directories(archive / "2020" / "Май" / "2020-05-01");
  DayFolders folders(archive);
  folders.prepare(archive / "2020" / "Май" / "2020-05-01");
  folders.prepare(archive / "2020" / "Май" / "2020-05-02");
  folders.prepare(archive / "2021" / "Март" / "2021-03-01");
  folders.prepare(archive / "2021" / "Март" / "2021-03-02");
  folders.prepare(archive / "2022" / "Июнь" / "2022-06-01");
  write_file(archive / "2021" / "Март" / "2021-03-01" / "IMG.JPG", "photo");
  folders.remove_empty_created();
  EXPECT_THAT(entries_under(archive),
              testing::ElementsAre("2020", "2020/Май", "2020/Май/2020-05-01", "2021", "2021/Март",
                                   "2021/Март/2021-03-01", "2021/Март/2021-03-01/IMG.JPG"));
}

TEST(DayFolders, AFileHoldingAFoldersNameIsAnErrorNamingIt) {
  TempDir temp;
  write_file(temp / "archive" / "2021", "not a folder");
  DayFolders folders(temp / "archive");
  for (const fs::path& day : {temp / "archive" / "2021", temp / "archive" / "2021" / "Март" / "2021-03-01"}) {
    try {
      folders.prepare(day);
      ADD_FAILURE() << day << " was prepared";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("Не удалось создать папку"));
      EXPECT_THAT(error.what(), testing::HasSubstr("(os error 20)"));
    }
  }
}

// A year, month or day folder that is a link (to a folder elsewhere, or dangling) is refused,
// naming the link, and nothing is made through it.
TEST(DayFolders, ALinkInPlaceOfAYearMonthOrDayFolderIsRefusedNamingIt) {
  for (const char* linked : {"2021", "2021/Март", "2021/Март/2021-03-01"}) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(linked) + (dangling ? " dangling" : ""));
      TempDir temp;
      const fs::path archive = temp / "archive", elsewhere = temp / "elsewhere";
      fs::create_directories((archive / linked).parent_path());
      fs::create_directories(elsewhere);
      fs::create_directory_symlink(dangling ? temp / "missing" : elsewhere, archive / linked);
      DayFolders folders(archive);
      try {
        folders.prepare(archive / "2021" / "Март" / "2021-03-01");
        ADD_FAILURE() << "prepared through the link";
      } catch (const Error& error) {
        EXPECT_THAT(
            error.what(),
            testing::HasSubstr("В архиве вместо папки стоит ссылка: " + (archive / linked).string() + "."));
      }
      EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was made through the link";
      EXPECT_FALSE(fs::exists(temp / "missing"));
    }
  }
}

}  // namespace
}  // namespace plimber
