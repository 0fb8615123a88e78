/*
 * Builds small staging trees in a temporary folder and checks which of them are resumed, removed
 * or left alone. The fixture derives the iPhone key folder with the same layout functions as the
 * code under test, and the tests put time-stamped folders, files and links below it. Folder times
 * are set by hand where the order of change decides the result.
 */
#include "plimber/staging/staging_resume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "plimber/common/errors.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed when the statement ends.
void write_file(const fs::path& file, const std::string& content = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

class StagingResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::canonical(temp_.path());
    host_.temp_dir = dir_ / "tmp";
    archive_ = dir_ / "Archive";
    // A path only: the key folder appears on disk when a test first creates something below it.
    key_folder_ = iphone_staging_root(host_) / archive_key(archive_);
  }
  // A time-stamp folder below the key folder.
  fs::path stamp_folder(const std::string& name) {
    fs::path folder = key_folder_ / name;
    fs::create_directories(folder);
    return folder;
  }
  // Must come after the writes directly into the folder, since adding an entry sets its time to
  // now again.
  void set_age(const fs::path& folder, int age_seconds) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }

  nolika_test::TempFolder temp_;
  fs::path dir_;
  Host host_;
  fs::path archive_;
  fs::path key_folder_;
};

TEST_F(StagingResumeTest, FolderHasFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the folder
    std::vector<std::string> folders;
    bool expected;
  };
  // Manifest names do not count at any depth, and neither do bare folders. A hidden file such as
  // ".partial" does count: the name decides, not the leading dot.
  const std::vector<Case> cases = {
      {"empty", {}, {}, false},
      {"only_folders", {}, {"DCIM/100APPLE"}, false},
      {"only_manifest", {".nolika-known-iphone.txt"}, {}, false},
      {"manifests_at_depth", {"a/.nolika-known-android.txt", ".nolika-known-x"}, {}, false},
      {"deep_file", {"DCIM/100APPLE/IMG_0001.JPG"}, {}, true},
      {"hidden_file_is_content", {".partial"}, {}, true},
      {"manifest_and_file", {".nolika-known-iphone.txt", "a.jpg"}, {}, true},
  };
  for (const auto& c : cases) {
    const fs::path folder = dir_ / c.name;
    fs::create_directories(folder);
    for (const auto& f : c.folders) fs::create_directories(folder / f);
    for (const auto& f : c.files) write_file(folder / f);
    EXPECT_EQ(folder_has_files(folder), c.expected) << c.name;
  }
  EXPECT_FALSE(folder_has_files(dir_ / "missing"));
}

TEST_F(StagingResumeTest, UnreadableFolderCountsAsEmpty) {
  // Root can read the folder whatever its permissions are, so the test would fail there for no
  // fault of the code.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write_file(dir_ / "locked" / "a.jpg");
  fs::permissions(dir_ / "locked", fs::perms::none);
  EXPECT_FALSE(folder_has_files(dir_ / "locked"));
}

TEST_F(StagingResumeTest, NothingToResumeWithoutAKeyFolder) {
  EXPECT_EQ(resume_staging_folder(host_, archive_), std::nullopt);
}

TEST_F(StagingResumeTest, OlderFolderWithFilesIsResumedAndTheEmptyOneStays) {
  const fs::path old_one = stamp_folder("20240101-100000");
  write_file(old_one / "DCIM" / "a.jpg");
  set_age(old_one, 3600);
  // Newer than old_one both by name and by time, so picking the latest folder without looking for
  // files would choose this one.
  const fs::path empty = stamp_folder("20240102-100000");

  EXPECT_EQ(resume_staging_folder(host_, archive_), old_one);
  // The existing folder comes back and no new one is made, so the download continues where the
  // files are.
  EXPECT_EQ(prepare_staging_folder(host_, StagingRoot::iphone, archive_), old_one);
  EXPECT_TRUE(fs::is_directory(empty));
  // The Android root is a different place.
  EXPECT_EQ(resume_android_staging_folder(host_, archive_), std::nullopt);
}

TEST_F(StagingResumeTest, FolderWithOnlyAManifestIsNotResumed) {
  const fs::path manifest_only = stamp_folder("20240101-100000");
  write_file(manifest_only / IPHONE_SKIP_MANIFEST, "/dcim/a.jpg|1");
  EXPECT_EQ(resume_staging_folder(host_, archive_), std::nullopt);

  const fs::path fresh = prepare_staging_folder(host_, StagingRoot::iphone, archive_);
  // The new folder is named after the current time, so it cannot have the 2024 name of the one
  // passed over.
  EXPECT_NE(fresh, manifest_only);
  EXPECT_EQ(fresh.parent_path(), key_folder_);
  EXPECT_TRUE(fs::is_directory(fresh));
}

TEST_F(StagingResumeTest, TheFolderThatChangedLastWins) {
  const fs::path a = stamp_folder("20240101-100000");
  const fs::path b = stamp_folder("20240301-100000");
  write_file(a / "x.jpg");
  write_file(b / "y.jpg");
  // Names say b is newer; the directory entries say a changed last.
  set_age(a, 10);
  set_age(b, 500);
  EXPECT_EQ(resume_staging_folder(host_, archive_), a);
  // Now 1000 seconds old against 500 for b, so the choice turns over although no name or file has
  // changed.
  set_age(a, 1000);
  EXPECT_EQ(resume_staging_folder(host_, archive_), b);
}

// What killed runs leave without a downloaded file goes; folders with downloads (another phone's
// part, or one a later run resumes), the other root and a link's target stay.
TEST_F(StagingResumeTest, FoldersWithoutDownloadsAreRemovedAndTheOthersStay) {
  const fs::path manifest_only = stamp_folder("20240101-100000");
  write_file(manifest_only / IPHONE_SKIP_MANIFEST, "/dcim/a.jpg|1");
  const fs::path empty_tree = stamp_folder("20240101-110000");
  // Folders at several levels but no file in them, so the tree counts as empty and goes as a
  // whole.
  fs::create_directories(empty_tree / "device-X" / "DCIM" / "100APPLE");
  const fs::path with_part = stamp_folder("20240101-120000");
  // An unfinished download is a regular file without a manifest name, which is enough to keep its
  // folder.
  write_file(with_part / "DCIM" / ".IMG_1.MOV.plimber-part", "part");
  write_file(dir_ / "elsewhere" / IPHONE_SKIP_MANIFEST, "x");
  // The target holds just a manifest, so by content it would qualify for removal; being a link is
  // what spares it.
  fs::create_directory_symlink(dir_ / "elsewhere", key_folder_ / "20240101-130000");
  // Empty and under the same archive key, so the root alone sets it apart from the folders being
  // removed.
  const fs::path android = android_staging_root(host_) / archive_key(archive_) / "20240101-100000";
  fs::create_directories(android);

  remove_folders_without_downloads(host_, StagingRoot::iphone, archive_);
  EXPECT_FALSE(fs::exists(manifest_only));
  EXPECT_FALSE(fs::exists(empty_tree));
  EXPECT_TRUE(fs::exists(with_part / "DCIM" / ".IMG_1.MOV.plimber-part"));
  EXPECT_TRUE(fs::exists(dir_ / "elsewhere" / IPHONE_SKIP_MANIFEST));
  EXPECT_TRUE(fs::is_directory(android));
}

TEST_F(StagingResumeTest, ALinkInTheKeyFolderIsNotResumed) {
  write_file(dir_ / "elsewhere" / "a.jpg");
  fs::create_directories(key_folder_);
  // The target holds a.jpg and would be resumed if it were a real folder.
  fs::create_directory_symlink(dir_ / "elsewhere", key_folder_ / "20240101-100000");
  EXPECT_EQ(resume_staging_folder(host_, archive_), std::nullopt);
}

TEST_F(StagingResumeTest, FailsClearlyWhenTheFolderCannotBeCreated) {
  // The temporary folder is a file: nothing can be created below it.
  write_file(dir_ / "tmp");
  try {
    // The key folder cannot be opened, so there is nothing to resume; the new path is tried
    // instead, and creating it fails.
    prepare_staging_folder(host_, StagingRoot::android, archive_);
    FAIL() << "created";
  } catch (const Error& e) {
    // Just the fixed start of the message is compared, because the rest holds the path and the
    // system's error text.
    EXPECT_NE(std::string(e.what()).find("Не удалось создать временную папку"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace plimber
