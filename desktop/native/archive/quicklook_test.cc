// The QuickLook procedure against a stand-in "qlmanage" (tests/helpers/archive/qlmanage), found
// on the PATH as the macOS branch finds the system's.
#include "native/archive/quicklook.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <fstream>

#include "native/archive/archive_test_support.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using testing::TestArchive;

class QuickLookTest : public ::testing::Test {
 protected:
  QuickLookTest() {
    plimber::Host mac;
    mac.os = plimber::Os::macos;
    mac.env = plimber::process_environment();
    mac.env["PATH"] = std::string(NOLIKA_TEST_HELPERS_DIR) + "/archive:" + mac.env["PATH"];
    mac.env["QLMANAGE_LOG"] = (archive_.root / "qlmanage.log").string();
    mac.env["QLMANAGE_PNG"] = testing::fixture("archive/transparent.png").string();
    mac.env["QLMANAGE_PID"] = (archive_.root / "qlmanage.pid").string();
    // quicklook_tool copies the environment, so the variables above have to be set before this
    // call; run() later writes the mode straight into tool_.env.
    tool_ = quicklook_tool(mac);
    source_ = testing::copy_fixture("media/heic-exif.heic", archive_.root / "2024/IMG.HEIC");
    // The key is arbitrary, but scratch_ must be target_ with the extension "tmp", as
    // ensure_quicklook_image derives its folder that way.
    target_ = archive_.root / ".plimber/thumbnails/0123456789abcdef.png";
    scratch_ = archive_.root / ".plimber/thumbnails/0123456789abcdef.tmp";
  }

  // Source and target stay the same between calls, so a second run in one test meets whatever the
  // first one left.
  std::optional<fs::path> run(const std::string& mode, std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    (*tool_.env)["QLMANAGE_MODE"] = mode;
    return ensure_quicklook_image(tool_, source_, target_, 360, limit);
  }

  std::string log() {
    std::ifstream in(archive_.root / "qlmanage.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TestArchive archive_;
  QuickLookTool tool_;
  fs::path source_, target_, scratch_;
};

TEST_F(QuickLookTest, TheHostChoosesTheTool) {
  plimber::Host host;
  host.project_root = "/opt/nolika";
  host.os = plimber::Os::macos;
  EXPECT_EQ(quicklook_tool(host).program, "qlmanage");
  host.os = plimber::Os::linux;
  EXPECT_EQ(quicklook_tool(host).program, "/opt/nolika/bin/PlimberQuickLook");
  // With an empty program, ensure_quicklook_image gives nothing unless the target already exists.
  host.os = plimber::Os::windows;
  EXPECT_EQ(quicklook_tool(host).program, "");
}

TEST_F(QuickLookTest, RendersIntoTheScratchFolderAndMovesThePngIntoPlace) {
  EXPECT_EQ(run("render"), target_);
  EXPECT_EQ(log(), "-t -s 360 -o " + scratch_.string() + " " + source_.string() + "\n");
  // The picture stays 40 × 20 although 360 was asked for: the PNG is moved as the tool wrote it,
  // with no scaling afterwards.
  EXPECT_EQ(testing::picture_size(target_), std::make_pair(40, 20));
  EXPECT_FALSE(fs::exists(scratch_));

  // An existing target is the answer; the tool is not started again.
  EXPECT_EQ(run("fail"), target_);
  // One start writes one line, as the log check above shows, so counting line ends counts runs.
  const std::string runs = log();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1);
}

TEST_F(QuickLookTest, AFailedRunOrOneWithoutAPngGivesNothing) {
  // Neither of these two runs may leave a target, or the "render" run below would be answered from
  // it without starting the tool.
  EXPECT_EQ(run("fail"), std::nullopt);
  EXPECT_FALSE(fs::exists(scratch_));
  EXPECT_EQ(run("nothing"), std::nullopt);
  EXPECT_FALSE(fs::exists(target_));

  // A leftover scratch folder of an earlier run is cleared before the next one.
  testing::write_file(scratch_ / "old.png", "not a picture");
  EXPECT_EQ(run("render"), target_);
  // first_png would accept old.png by its name; the size proves that the picture came from the new
  // run.
  EXPECT_EQ(testing::picture_size(target_), std::make_pair(40, 20));
}

TEST_F(QuickLookTest, AStuckToolIsKilledAfterItsLimit) {
  EXPECT_EQ(run("stuck", std::chrono::milliseconds(600)), std::nullopt);
  std::ifstream pid_file(archive_.root / "qlmanage.pid");
  pid_t pid = 0;
  ASSERT_TRUE(pid_file >> pid);
  // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
  // still exist, so ESRCH also proves that it was reaped.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(fs::exists(scratch_));
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(QuickLookTest, AMissingToolGivesNothing) {
  tool_.program = (archive_.root / "no-such-tool").string();
  EXPECT_EQ(run("render"), std::nullopt);
}

}  // namespace
}  // namespace sorvena
