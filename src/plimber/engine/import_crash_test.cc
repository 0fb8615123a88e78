// An import ended at the moments where a crash leaves the most behind (a temporary copy, a batch
// flushed but not renamed, a file renamed into place whose row was never committed): the archive
// never shows a partial file under a media name, and the next run completes it with every source
// content exactly once, no "_1" double and no temporary file left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "plimber/engine/content_hash.h"
#include "plimber/engine/engine_test_util.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/import_files.h"

namespace plimber {
namespace {

using namespace engine_test;

constexpr int kCrashed = 86;

// `photos` photos of one day with different contents, two of them sharing a name (one
// collision). Twelve fit one batch; more go through several at once.
void make_source(const fs::path& source, int photos = 12) {
  for (int i = 0; i < photos - 2; ++i)
    copy_fixture("engine/day-red.jpg", source / ("IMG_" + std::to_string(1000 + i) + ".JPG"),
                 std::to_string(i) + std::string(i % 7 + 1, 'x'));
  copy_fixture("engine/day-green.jpg", source / "a" / "IMG_1000.JPG");
  copy_fixture("engine/day-green.jpg", source / "b" / "SAME.JPG", "other");
}

std::multiset<std::string> source_hashes(const fs::path& source) {
  std::multiset<std::string> hashes;
  for (const std::string& file : files_under(source)) hashes.insert(hash_file(source / file).sha256);
  return hashes;
}

// The import in a child process, ended with _exit at the `nth` time it reaches `point`. Returns
// the child's exit status (kCrashed when it got there).
int import_until(const Host& host, const fs::path& source, const fs::path& archive, ImportStep point, int nth,
                 bool move = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int seen = 0;
    ImportOptions options;
    options.move = move;
    options.on_step = [&](ImportStep step) {
      if (step == point && ++seen == nth) ::_exit(kCrashed);
    };
    try {
      import_files(host, source, archive, options);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CrashPoint {
  const char* name;
  ImportStep step;
  int nth;
  int photos = 12;
};

void PrintTo(const CrashPoint& point, std::ostream* out) { *out << point.name; }

class ImportCrash : public testing::TestWithParam<CrashPoint> {
 protected:
  TempDir temp_;
  Host host_ = linux_host(temp_.path());
  fs::path source_ = temp_ / "source", archive_ = temp_ / "archive";
};

TEST_P(ImportCrash, NextRunCompletesTheArchiveWithEachContentOnce) {
  make_source(source_, GetParam().photos);
  const std::multiset<std::string> wanted = source_hashes(source_);
  ASSERT_EQ(import_until(host_, source_, archive_, GetParam().step, GetParam().nth), kCrashed);

  // Whatever carries a media name is complete.
  for (const std::string& file : files_under(archive_)) {
    if (is_partial_name(fs::path(file).filename().native())) continue;
    EXPECT_EQ(wanted.count(hash_file(archive_ / file).sha256), 1u) << file << " is not a complete source file";
  }

  const ImportResult again = import_files(host_, source_, archive_);
  EXPECT_EQ(again.summary.media_found, GetParam().photos);
  std::multiset<std::string> archived;
  for (const std::string& file : files_under(archive_)) {
    EXPECT_FALSE(is_partial_name(fs::path(file).filename().native())) << file;
    archived.insert(hash_file(archive_ / file).sha256);
  }
  EXPECT_EQ(archived, wanted);
  // The one collision of the source is the only numbered name.
  const auto files = files_under(archive_);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.find("_1.") != std::string::npos; }), 1)
      << testing::PrintToString(files);

  const ImportResult third = import_files(host_, source_, archive_);
  EXPECT_EQ(third.summary.duplicates, GetParam().photos);
  EXPECT_EQ(third.summary.imported, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ImportCrash,
    testing::Values(CrashPoint{"MidBatchAfterThirdCopy", ImportStep::copied, 3},
                    CrashPoint{"AfterTheFlush", ImportStep::flushed, 1},
                    CrashPoint{"AfterTheFirstRenameBeforeTheCommit", ImportStep::renamed, 1},
                    CrashPoint{"AfterSevenRenamesBeforeTheCommit", ImportStep::renamed, 7},
                    CrashPoint{"AfterTheLastRenameBeforeTheCommit", ImportStep::renamed, 12},
                    // 600 photos are three batches: while one is placed, the next is flushed.
                    CrashPoint{"SecondBatchCopiedFirstFlushing", ImportStep::copied, 400, 600},
                    CrashPoint{"SecondBatchFlushedFirstNotRecorded", ImportStep::flushed, 2, 600},
                    CrashPoint{"FirstBatchRecordedSecondPlaced", ImportStep::committed, 1, 600},
                    CrashPoint{"InTheSecondBatchsRenames", ImportStep::renamed, 300, 600}),
    [](const testing::TestParamInfo<CrashPoint>& point) { return std::string(point.param.name); });

// A move ended between its renames and the commit: the moved files are in the archive, their
// sources gone; the next run records nothing twice and loses nothing.
TEST(ImportCrashMove, RenamedMovesAreNeitherLostNorDoubled) {
  TempDir temp;
  const Host host = linux_host(temp.path());
  const fs::path source = temp / "source", archive = temp / "archive";
  make_source(source);
  const std::multiset<std::string> wanted = source_hashes(source);
  ASSERT_EQ(import_until(host, source, archive, ImportStep::renamed, 5, true), kCrashed);
  ImportOptions move;
  move.move = true;
  import_files(host, source, archive, move);
  std::multiset<std::string> archived;
  for (const std::string& file : files_under(archive)) archived.insert(hash_file(archive / file).sha256);
  EXPECT_EQ(archived, wanted);
  EXPECT_THAT(files_under(source), testing::IsEmpty());
}

}  // namespace
}  // namespace plimber
