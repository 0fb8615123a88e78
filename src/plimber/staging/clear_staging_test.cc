/*
 * Puts staging files for one archive in all three places and a file under another key beside them,
 * then checks that clear_staging removes the first three and keeps the last.
 */
#include "plimber/staging/clear_staging.h"

#include <gtest/gtest.h>

#include "plimber/staging/staging_layout.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using nolika_test::write_file;

TEST(ClearStaging, RemovesThisArchivesStagingFoldersOnly) {
  TempFolder temp;
  Host host;
  // Keeps both temporary staging roots inside the test's own folder.
  host.temp_dir = temp / "tmp";
  const fs::path archive = temp / "Архив";
  fs::create_directories(archive);
  const std::string key = archive_key(archive);
  write_file(iphone_staging_root(host) / key / "20240501-101010" / "a.jpg", "a");
  write_file(android_staging_root(host) / key / "20240501-101010" / "b.jpg", "b");
  write_file(archive / ".plimber" / "iphone-staging" / "x" / "c.jpg", "c");
  // Shares the root with this archive's folder, so deleting the whole root would fail the test.
  const fs::path other = write_file(iphone_staging_root(host) / "0123456789abcdef" / "d.jpg", "d");

  EXPECT_EQ(clear_staging(host, archive), archive / ".plimber");
  EXPECT_FALSE(fs::exists(iphone_staging_root(host) / key));
  EXPECT_FALSE(fs::exists(android_staging_root(host) / key));
  EXPECT_FALSE(fs::exists(archive / ".plimber" / "iphone-staging"));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(clear_staging(host, archive), archive / ".plimber");  // nothing left: still fine
}

}  // namespace
}  // namespace plimber
