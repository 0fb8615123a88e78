/*
 * Checks the lookup against a live child process whose file gets replaced, and against the test
 * program itself.
 */
#include "native/base/running_executable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "plimber/runner/child_process.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

TEST(RunningExecutable, NamesTheInstalledPathAfterAnUpdateReplacedTheFile) {
  nolika_test::TempFolder dir;
  fs::path program = dir / "sorvena-desktop";
  // A private copy of sleep can be replaced while it runs without touching the system's own file.
  fs::copy_file("/bin/sleep", program);
  plimber::ChildProcess child({program.string(), "1000"}, {.null_stdin = true});
  ASSERT_GT(child.pid(), 1);

  EXPECT_EQ(running_executable_path(child.pid()), program.string());
  // What the updater does: a new file renamed over the running one.
  fs::copy_file("/bin/sleep", dir / ".sorvena-desktop.update");
  fs::rename(dir / ".sorvena-desktop.update", program);
  // The link text now carries the deleted mark, so equality shows that it was cut off.
  EXPECT_EQ(running_executable_path(child.pid()), program.string());
}

TEST(RunningExecutable, ThisProcess) {
  std::string self = running_executable_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(fs::path(self).filename(), "sorvena_unit_tests");
}

}  // namespace
}  // namespace sorvena
