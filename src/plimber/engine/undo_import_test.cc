// The last look at a source before its archive copy is deleted, raced deterministically: the hook
// changes the source between the first look and the last check, the moment a user's editor or a
// sync tool would.
#include "plimber/engine/undo_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "plimber/engine/engine_test_util.h"
#include "plimber/engine/import_files.h"

namespace plimber {
namespace {

using namespace engine_test;

const std::string kDay = "2024/Май/2024-05-01/";

struct RaceCase {
  const char* name;
  std::function<void(const fs::path& source, const fs::path& archive_copy)> change;
  const char* reason;
};

TEST(UndoLastSourceCheck, ASourceChangedJustBeforeTheDeleteKeepsItsArchiveCopy) {
  const std::vector<RaceCase> cases = {
      {"rewritten in place with other content of the same size",
       [](const fs::path& source, const fs::path&) {
         std::string content = read_file(source);
         content.back() = content.back() == 'x' ? 'y' : 'x';
         write_file(source, content);
       },
       "source_changed"},
      {"replaced through a rename by other content of the same size",
       [](const fs::path& source, const fs::path&) {
         std::string content = read_file(source);
         content.back() = content.back() == 'x' ? 'y' : 'x';
         write_file(source.string() + ".new", content);
         fs::rename(source.string() + ".new", source);
       },
       "source_changed"},
      // Same bytes, another file: not the one that was hashed, so not taken on trust.
      {"replaced by a copy of itself",
       [](const fs::path& source, const fs::path&) {
         fs::copy_file(source, source.string() + ".copy");
         fs::rename(source.string() + ".copy", source);
       },
       "source_changed"},
      // Deleting the archive copy would leave the link dangling: the content would be gone.
      {"replaced by a link to its archive copy",
       [](const fs::path& source, const fs::path& archive_copy) {
         fs::remove(source);
         fs::create_symlink(archive_copy, source);
       },
       "source_changed"},
      {"deleted", [](const fs::path& source, const fs::path&) { fs::remove(source); }, "source_missing"},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path source = temp / "src", archive = temp / "archive";
    const std::string raced_content =
        read_file(copy_fixture("engine/day-red.jpg", source / "IMG_0001.JPG", "1"));
    copy_fixture("engine/day-red.jpg", source / "IMG_0002.JPG", "2");
    import_files(linux_host(temp.path()), source, archive);
    const fs::path raced_copy = archive / kDay / "IMG_0001.JPG";
    ASSERT_EQ(read_file(raced_copy), raced_content);

    UndoOptions options;
    int calls = 0;
    options.before_last_source_check = [&](const std::string& path) {
      ++calls;
      if (path == (source / "IMG_0001.JPG").string()) c.change(path, raced_copy);
    };
    const UndoReport report = undo_import(archive, 1, options);

    EXPECT_EQ(calls, 2) << "each source is checked once more before its copy goes";
    ASSERT_EQ(report.kept.size(), 1u);
    EXPECT_EQ(report.kept[0].path, raced_copy.string());
    EXPECT_EQ(report.kept[0].reason, c.reason);
    EXPECT_EQ(report.removed, 1);
    EXPECT_EQ(read_file(raced_copy), raced_content) << "the archive copy is the original";
    EXPECT_FALSE(fs::exists(archive / kDay / "IMG_0002.JPG")) << "an unchanged source's copy still goes";
    EXPECT_TRUE(fs::exists(source / "IMG_0002.JPG"));
  }
}

// Without a change the check passes: both copies go and the sources stay as they were.
TEST(UndoLastSourceCheck, AnUntouchedSourceLetsItsCopyGo) {
  TempDir temp;
  const fs::path source = temp / "src", archive = temp / "archive";
  const std::string content = read_file(copy_fixture("engine/day-red.jpg", source / "IMG_0001.JPG"));
  import_files(linux_host(temp.path()), source, archive);
  const UndoReport report = undo_import(archive, 1);
  EXPECT_EQ(report.removed, 1);
  EXPECT_TRUE(report.kept.empty());
  EXPECT_FALSE(fs::exists(archive / kDay / "IMG_0001.JPG"));
  EXPECT_EQ(read_file(source / "IMG_0001.JPG"), content);
}

}  // namespace
}  // namespace plimber
