/*
 * Checks the listing of staging folders on real files with set modification times. One large test
 * builds the three roots side by side with entries that must be left out, and compares the whole
 * JSON; the smaller ones cover a missing or blank archive path, equal times and no roots at all.
 * Tests that rely on the environment point TMPDIR at their own folder first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "native/history/history.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using nolika_test::TempFolder;
using nolika_test::write_file;

// A file with a given modification time (seconds since 1970, may be negative).
void file_at(const fs::path& path, const std::string& content, long seconds) {
  write_file(path, content);
  // The first entry is the access time and the second the modification time. The extra half second
  // makes the expected milliseconds end in 500, so a listing in whole seconds would be noticed.
  struct timespec times[2] = {{seconds, 0}, {seconds, 500000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Points TMPDIR at a test folder for the listing's own lookup, and back afterwards.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& dir) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      // A variable that was not set is removed again rather than left empty.
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(TempStagingTest, ListsStagingFoldersOfAllThreeRootsNewestFirst) {
  TempFolder tmp, home;
  fs::path iphone = tmp / "plimber/iphone-staging";
  fs::path android = tmp / "sorvena/android-staging";
  fs::path archive = home / "Архив";
  fs::path older = archive / ".plimber/iphone-staging";

  // These two files make 5 + 3 = 8 bytes, and the later one gives the folder its time. The
  // manifest below is newer still, so counting it would change the count, the size and the time.
  file_at(iphone / "aaaa/20240101-100000/DCIM/IMG_1.HEIC", "12345", 1'700'000'000);
  file_at(iphone / "aaaa/20240101-100000/DCIM/sub/IMG_2.MOV", "123", 1'700'000'100);
  file_at(iphone / "aaaa/20240101-100000/.nolika-known-iphone.txt", "/img_0.heic|9\n", 1'800'000'000);
  fs::create_symlink("/etc/hostname", iphone / "aaaa/20240101-100000/link.jpg");
  // An import into another archive: listed under its own key folder.
  file_at(iphone / "bbbb/20240105-000000/old.jpg", "1", -86'400);  // before 1970: no time
  // With the older file this makes 2 files and 3 bytes; the time comes from this one alone.
  file_at(iphone / "bbbb/20240105-000000/new.jpg", "22", 1'600'000'000);
  // Not listed: only a skip manifest, only empty folders, one level instead of two, a loose file.
  file_at(iphone / "aaaa/20240202-000000/.nolika-known-iphone.txt", "x", 1'900'000'000);
  fs::create_directories(iphone / "aaaa/20240303-000000/empty/deeper");
  file_at(iphone / "20240404-000000/IMG_9.JPG", "x", 1'900'000'000);
  file_at(iphone / "aaaa/loose.jpg", "x", 1'900'000'000);

  file_at(android / "cccc/20240301-120000/DCIM/Camera/PXL_1.jpg", "1234567", 1'750'000'000);
  file_at(older / "dddd/20230101-000000/IMG_3.JPG", "1234", 1'650'000'000);

  ScopedTmpdir scoped(tmp.path());
  // Surrounding white space, a no-break space included, still names the archive.
  Json list = list_temp_staging(" \t" + archive.string() + "\u00A0\n");

  Json expected = Json::array({
      {{"path", (android / "cccc/20240301-120000").string()},
       {"source", "Android"},
       {"files", 1},
       {"size", 7},
       {"modifiedMs", 1'750'000'000'500ull}},
      {{"path", (iphone / "aaaa/20240101-100000").string()},
       {"source", "iPhone"},
       {"files", 2},
       {"size", 8},
       {"modifiedMs", 1'700'000'100'500ull}},
      {{"path", (older / "dddd/20230101-000000").string()},
       {"source", "iPhone"},
       {"files", 1},
       {"size", 4},
       {"modifiedMs", 1'650'000'000'500ull}},
      {{"path", (iphone / "bbbb/20240105-000000").string()},
       {"source", "iPhone"},
       {"files", 2},
       {"size", 3},
       {"modifiedMs", 1'600'000'000'500ull}},
  });
  // Comparing the dumps checks the order of the keys as well as the values.
  EXPECT_EQ(list.dump(2), expected.dump(2));
}

TEST(TempStagingTest, OlderLocationOnlyForAnExistingArchiveFolder) {
  TempFolder tmp, home;
  file_at(home / "a/.plimber/iphone-staging/k/20230101-000000/x.jpg", "x", 1'650'000'000);
  ScopedTmpdir scoped(tmp.path());
  // TMPDIR holds no roots here, so the one entry comes from the archive's own folder.
  EXPECT_EQ(list_temp_staging((home / "a").string()).size(), 1u);
  EXPECT_EQ(list_temp_staging((home / "b").string()).size(), 0u);
  EXPECT_EQ(list_temp_staging("").size(), 0u);
  EXPECT_EQ(list_temp_staging("   ").size(), 0u);
}

TEST(TempStagingTest, EqualTimesKeepRootOrder) {
  TempFolder tmp;
  file_at(tmp / "plimber/iphone-staging/k/1/a.jpg", "x", 1'700'000'000);
  file_at(tmp / "sorvena/android-staging/k/1/a.jpg", "x", 1'700'000'000);
  // The folder is passed directly, so TMPDIR plays no part.
  Json list = list_temp_staging("", tmp.path().string());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["source"], "iPhone");
  EXPECT_EQ(list[1]["source"], "Android");
}

TEST(TempStagingTest, NoRootsGiveAnEmptyArray) {
  TempFolder tmp;
  Json list = list_temp_staging("/nonexistent", tmp.path().string());
  EXPECT_TRUE(list.is_array());
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace sorvena
