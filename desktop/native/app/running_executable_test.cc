/*
 * Checks that the path reported for a running process remains the installed one when an update
 * renames a new file over it, using a copy of sleep as the program, and that a call without a pid
 * describes the test process itself.
 */
#include "native/app/running_executable.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "native/process/child_process.h"
#include "native/process/test_support.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

TEST(RunningExecutable, NamesTheInstalledPathAfterAnUpdateReplacedTheFile) {
  testing::TempDir dir;
  fs::path program = dir / "sorvena-desktop";
  fs::copy_file("/bin/sleep", program);
  ChildSpec launch;
  launch.program = program.string();
  launch.argv = {program.string(), "1000"};
  launch.in = ChildStdin::null;
  launch.out = ChildOutput::null;
  launch.err = ChildOutput::null;
  StartedChild child = start_child(launch);
  // Stops the test on a failed start: kill() with 0 or -1 below would signal a whole group of
  // processes.
  ASSERT_GT(child.pid, 1);

  EXPECT_EQ(running_executable_path(child.pid), program.string());
  // What the updater does: a new file renamed over the running one.
  fs::copy_file("/bin/sleep", dir / ".sorvena-desktop.update");
  // The child keeps running from the old, now unlinked file, which Linux marks as deleted in the
  // process's exe link.
  fs::rename(dir / ".sorvena-desktop.update", program);
  EXPECT_EQ(running_executable_path(child.pid), program.string());

  ::kill(child.pid, SIGKILL);
  collect_child(child.pid);
}

TEST(RunningExecutable, ThisProcess) {
  std::string self = running_executable_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(fs::path(self).filename(), "sorvena_unit_tests");
}

}  // namespace
}  // namespace sorvena
