/*
 * Runs resort_archive and reset_import_journal on real files in a temporary archive, then compares
 * the resulting tree, the summary and the journal with what is expected. The archive folder is not
 * created by the fixture: tests make it by writing files into it, and the reset test depends on
 * its absence at first.
 */
#include "plimber/engine/maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plimber/engine/engine_test_util.h"
#include "plimber/store/import_store.h"

namespace plimber {
namespace {

using namespace engine_test;
using testing::ElementsAre;

class Maintenance : public testing::Test {
 protected:
  TempDir temp_;
  Host host_ = linux_host(temp_ / "tmp");
  fs::path archive_ = temp_ / "Архив";
};

TEST_F(Maintenance, ResortMovesAMisplacedPhotoAndLeavesTheRest) {
  // The photo's own date is 15 March 2023, so its May folder is wrong, while IMG_0002.JPG already
  // lies in its day.
  copy_fixture("engine/march.jpg", archive_ / "2023" / "Май" / "2023-05-15" / "IMG_0001.JPG");
  copy_fixture("engine/day-red.jpg", archive_ / "2024" / "Май" / "2024-05-01" / "IMG_0002.JPG");
  write_file(archive_ / "2023" / "notes.txt", "text");
  write_file(archive_ / ".plimber" / "thumbnails" / "x.jpg", "cache");
  ImportStore(archive_).close();
  const std::string store_before = read_file(archive_ / ".plimber" / "imports.sqlite3");

  const ImportSummary summary = resort_archive(host_, archive_);
  // Three files seen, two of them media, one moved, and notes.txt ignored; x.jpg is not counted
  // because the store folder is skipped first.
  EXPECT_EQ(summary, (ImportSummary{3, 2, 1, 0, 0, 1}));
  EXPECT_THAT(files_under(archive_), ElementsAre("2023/notes.txt", "2023/Март/2023-03-15/IMG_0001.JPG",
                                                 "2024/Май/2024-05-01/IMG_0002.JPG"));
  // The journal has no row for the moved photo, so the move must leave its bytes alone.
  EXPECT_EQ(read_file(archive_ / ".plimber" / "imports.sqlite3"), store_before);
  EXPECT_TRUE(fs::exists(archive_ / ".plimber" / "thumbnails" / "x.jpg"));

  // A second run finds each photo's folder equal to its day and moves nothing.
  EXPECT_EQ(resort_archive(host_, archive_).imported, 0);
}

TEST_F(Maintenance, ResortNeverOverwritesADifferentPhotoAndMergesTwins) {
  const std::string place = "2024/Май/2024-05-01/";
  copy_fixture("engine/day-red.jpg", archive_ / place / "IMG_0001.JPG");
  copy_fixture("engine/day-green.jpg", archive_ / "wrong" / "IMG_0001.JPG");  // other content, same name
  copy_fixture("engine/day-red.jpg", archive_ / "wrong2" / "IMG_0001.JPG");   // a twin of the one in place
  const ImportSummary summary = resort_archive(host_, archive_);
  // The twin counts as a move too, although it ends up merged into the file already in place.
  EXPECT_EQ(summary.imported, 2);
  // Folders are handled in sorted order: "wrong" finds the name taken by other content and gets
  // _1, then "wrong2" matches IMG_0001.JPG.
  EXPECT_THAT(files_under(archive_), ElementsAre(place + "IMG_0001.JPG", place + "IMG_0001_1.JPG"));
  EXPECT_EQ(read_file(archive_ / place / "IMG_0001_1.JPG"), read_file(fixture("engine/day-green.jpg")));
}

TEST_F(Maintenance, ResetJournalDeletesOnlyTheStore) {
  EXPECT_THROW(reset_import_journal(archive_), Error);  // no archive: nothing to clear, nothing made
  EXPECT_FALSE(fs::exists(archive_));
  fs::create_directories(archive_);
  EXPECT_EQ(reset_import_journal(archive_), archive_ / ".plimber" / "imports.sqlite3");  // nothing there yet
  {
    // The inner block ends this store's life before its files are deleted.
    ImportStore store(archive_);
    store.record("1:ab", "/src/a.jpg", "/arch/a.jpg", 1, "ab");
  }
  write_file(archive_ / ".plimber" / "imports.sqlite3-wal", "stale log");
  write_file(archive_ / ".plimber" / "thumbnails" / "t.png", "t");
  reset_import_journal(archive_);
  EXPECT_FALSE(fs::exists(archive_ / ".plimber" / "imports.sqlite3"));
  EXPECT_FALSE(fs::exists(archive_ / ".plimber" / "imports.sqlite3-wal"));
  EXPECT_TRUE(fs::exists(archive_ / ".plimber" / "thumbnails" / "t.png"));
  // Opening the store again creates an empty database, so the fingerprint recorded above must be
  // gone.
  EXPECT_FALSE(ImportStore(archive_).has_fingerprint("1:ab"));
}

}  // namespace
}  // namespace plimber
