/*
 * Checks the staging paths against literal values, patterns and a hash computed by the sha256sum
 * tool. The fixture points HOME at a temporary folder, so that "~" in an archive path leads to a
 * place the tests control, and puts the old value back afterwards.
 */
#include "plimber/staging/staging_layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/runner/text_command.h"
#include "plimber/store/import_store.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;

class StagingLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The canonical path has no links in it. The tests hash its text directly, so a link in the
    // temporary path would make their key differ from the resolved one.
    dir_ = fs::canonical(temp_.path());
    const char* home = ::getenv("HOME");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned.
    if (home) saved_home_ = home;
    ::setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_)
      ::setenv("HOME", saved_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  nolika_test::TempFolder temp_;
  fs::path dir_;
  // Absent when HOME was not set at all, which TearDown must tell apart from an empty value.
  std::optional<std::string> saved_home_;
};

// The key computed by an independent tool from the path text.
std::string sha256sum_prefix(const std::string& text) {
  // The text is passed as $1 ("sh" fills $0), so a space in "New Archive" needs no quoting. printf
  // %s adds no newline, which would change the hash.
  auto result = run_text_command({"/bin/sh", "-c", "printf %s \"$1\" | sha256sum", "sh", text});
  return result.output.substr(0, 16);
}

TEST_F(StagingLayoutTest, RootsSitUnderTheHostsTemporaryFolder) {
  Host host;
  host.temp_dir = "/var/tmp/t";
  EXPECT_EQ(iphone_staging_root(host), fs::path("/var/tmp/t/plimber/iphone-staging"));
  EXPECT_EQ(android_staging_root(host), fs::path("/var/tmp/t/sorvena/android-staging"));
}

TEST_F(StagingLayoutTest, KeyIsTheStartOfTheSha256OfTheResolvedPath) {
  fs::create_directories(dir_ / "Archive");
  const std::string key = archive_key(dir_ / "Archive");
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{16}"))) << key;
  EXPECT_EQ(key, sha256sum_prefix((dir_ / "Archive").string()));
  EXPECT_NE(key, archive_key(dir_ / "Other"));
}

TEST_F(StagingLayoutTest, EverySpellingOfOneArchiveGivesOneKey) {
  fs::create_directories(dir_ / "real" / "Archive");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link-a");
  fs::create_directory_symlink(dir_ / "real" / "Archive", dir_ / "link-b");
  const std::string key = archive_key(dir_ / "real" / "Archive");

  // Covers the home shortcut, a link above the archive, a link to the archive itself, "." with a
  // trailing slash, and ".." after a folder "x" that does not exist.
  const std::vector<fs::path> spellings = {
      "~/real/Archive",
      dir_ / "link-a" / "Archive",
      dir_ / "link-b",
      dir_ / "real" / "." / "Archive" / "",
      dir_ / "real" / "x" / ".." / "Archive",
  };
  for (const auto& spelling : spellings) EXPECT_EQ(archive_key(spelling), key) << spelling;

  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  const fs::path saved = fs::current_path();
  fs::current_path(dir_ / "real");
  EXPECT_EQ(archive_key("Archive"), key);
  fs::current_path(saved);
}

TEST_F(StagingLayoutTest, AnArchiveNotCreatedYetHasAStableKey) {
  // The first import into a new folder and the resumed one must meet in the same key folder.
  const fs::path missing = dir_ / "New Archive";
  EXPECT_EQ(archive_key("~/New Archive/"), archive_key(missing));
  EXPECT_EQ(resolve_archive_path("~/New Archive/"), missing);
  EXPECT_EQ(archive_key(missing), sha256sum_prefix(missing.string()));
}

TEST_F(StagingLayoutTest, TimeStampIsZeroPadded) {
  EXPECT_EQ(staging_time_stamp(LocalTime{2024, 5, 1, 9, 5, 7}), "20240501-090507");
  EXPECT_EQ(staging_time_stamp(LocalTime{1999, 12, 31, 23, 59, 59}), "19991231-235959");
}

TEST_F(StagingLayoutTest, NewFolderIsRootKeyTimeStamp) {
  Host host;
  host.temp_dir = dir_;
  const fs::path folder = android_staging_folder(host, dir_ / "Archive");
  EXPECT_EQ(folder.parent_path(), android_staging_root(host) / archive_key(dir_ / "Archive"));
  // The stamp comes from the clock, so its shape is checked and not its value.
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("[0-9]{8}-[0-9]{6}")));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(StagingLayoutTest, SkipManifestNames) {
  EXPECT_TRUE(is_skip_manifest_name(IPHONE_SKIP_MANIFEST));
  EXPECT_TRUE(is_skip_manifest_name(ANDROID_SKIP_MANIFEST));
  // Another ending after the known start still counts as a manifest; a missing leading dot or a
  // name that stops at ".nolika" does not.
  EXPECT_TRUE(is_skip_manifest_name(".nolika-known-other"));
  EXPECT_FALSE(is_skip_manifest_name("nolika-known-iphone.txt"));
  EXPECT_FALSE(is_skip_manifest_name(".nolika"));
}

}  // namespace
}  // namespace plimber
