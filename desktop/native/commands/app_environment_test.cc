/*
 * Exercises the environment command against a real temporary folder tree. HOME and the working
 * folder belong to the whole process, so the fixture records both before a test and restores them
 * after it. The last test calls the folder choice directly with given values and touches neither
 * the disk nor the process state.
 */
#include "native/commands/app_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

// Runs with a given HOME and working folder, and puts both back afterwards.
class AppEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(temp_.path());
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the process has already left
    // the temporary folder when temp_ goes away.
    fs::current_path(saved_cwd_);
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  nolika_test::TempFolder temp_;
  fs::path root_;
  // Empty when HOME was unset, which lets TearDown remove the variable again instead of setting it
  // to an empty text.
  std::optional<std::string> saved_home_;
  fs::path saved_cwd_;
};

TEST_F(AppEnvironmentTest, CreatesTheFolderInPicturesAndLeavesItAloneTheSecondTime) {
  fs::path home = root_ / "анна";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);

  AppEnvironment first = app_environment();
  EXPECT_EQ(first.app_name, "НОЛИКА");
  EXPECT_EQ(first.default_archive_path, (home / "Pictures" / "Сорвена").native());
  ASSERT_TRUE(fs::is_directory(home / "Pictures" / "Сорвена"));
  std::ofstream(home / "Pictures" / "Сорвена" / "kept.jpg") << "photo";

  // The second call finds the folder already there; kept.jpg shows that it is neither emptied nor
  // replaced.
  AppEnvironment second = app_environment();
  EXPECT_EQ(second.to_json(), first.to_json());
  EXPECT_TRUE(fs::exists(home / "Pictures" / "Сорвена" / "kept.jpg"));
}

TEST_F(AppEnvironmentTest, WithoutHomeTheFolderLiesInTheWorkingFolder) {
  unsetenv("HOME");
  fs::current_path(root_);
  AppEnvironment env = app_environment();
  EXPECT_EQ(env.default_archive_path, (root_ / "Сорвена").native());
  EXPECT_TRUE(fs::is_directory(root_ / "Сорвена"));
}

TEST_F(AppEnvironmentTest, HomeThatIsNotTextCountsAsUnset) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the sanitized text differs from the original
  // and HOME is dropped.
  setenv("HOME", "/tmp/\xff\xfe", 1);
  fs::current_path(root_);
  EXPECT_EQ(app_environment().default_archive_path, (root_ / "Сорвена").native());
  EXPECT_FALSE(fs::exists("/tmp/\xff\xfe"));
}

TEST_F(AppEnvironmentTest, WithoutAWorkingFolderEither) {
  unsetenv("HOME");
  fs::path gone = root_ / "gone";
  fs::create_directories(gone);
  fs::current_path(gone);
  fs::remove(gone);  // the working folder no longer exists, so it cannot be determined
  AppEnvironment env = app_environment();
  // The folder cannot be created inside a deleted working folder, yet the relative path is still
  // returned.
  EXPECT_EQ(env.default_archive_path, "./Сорвена");
}

TEST_F(AppEnvironmentTest, CreationFailuresAreIgnored) {
  fs::path home = root_ / "home";
  fs::create_directories(home);
  // A regular file in the place of Pictures makes creating the folder below it fail.
  std::ofstream(home / "Pictures") << "a file where the folder should be";
  setenv("HOME", home.c_str(), 1);
  AppEnvironment env = app_environment();
  EXPECT_EQ(env.default_archive_path, (home / "Pictures" / "Сорвена").native());
}

TEST(DefaultArchiveFolder, Choices) {
  EXPECT_EQ(default_archive_folder("/home/u", "/w"), fs::path("/home/u/Pictures/Сорвена"));
  EXPECT_EQ(default_archive_folder(std::nullopt, "/w"), fs::path("/w/Сорвена"));
  EXPECT_EQ(default_archive_folder("", "/w"), fs::path("/w/Сорвена"));
  EXPECT_EQ(default_archive_folder(std::nullopt, std::nullopt), fs::path("./Сорвена"));
}

}  // namespace
}  // namespace sorvena
