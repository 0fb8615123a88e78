/*
 * Checks which text the repair gives for the different ways a backend run can end. Most cases use
 * a script in place of the packaged backend, steered by an environment variable; the last test
 * runs the built backend and replaces only the program that asks for the password. Returned and
 * thrown texts are folded into one string, so one comparison covers both.
 */
#include "native/devices/iphone_repair.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "native/process/backend_test_support.h"
#include "plimber/common/host.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;

const fs::path kHelpers = fs::path(NOLIKA_TEST_HELPERS_DIR);

std::string failure_of(const BackendSettings& settings) {
  try {
    // The prefix marks a normal return, so a text that was returned cannot pass for the same text
    // thrown.
    return "(no failure) " + repair_iphone_connection(settings);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

// A delivered application whose packaged backend is the repair stand-in.
struct FakeApp : testing::StandInApp {
  explicit FakeApp(const std::string& outcome) : StandInApp("process/iphone_repair.sh") {
    // Starts from the variables of this process and adds one, so the script finds PATH and the
    // rest beside its own setting.
    settings.env = plimber::process_environment();
    settings.env["REPAIR_OUTCOME"] = outcome;
  }
};

TEST(RepairIphoneConnectionTest, TheBackendsTextOnSuccessAndTheUserMessageOnFailure) {
  struct Case {
    std::string outcome;
    std::string expected;
  };
  // A cancelled repair must keep the text from standard output, a crash gives the backend's own
  // message, and a run that left no message falls back to the fixed sentence.
  for (const Case& c : std::vector<Case>{
           {"restarted", "(no failure) Служба подключения iPhone перезапущена.\n\nТеперь подключите iPhone снова."},
           // The source's own text on standard output; a warning on standard error does not replace it.
           {"cancelled", "Не удалось восстановить подключение iPhone.\n\nRequest dismissed"},
           {"crashed", "Не удалось запустить программу pkexec: No such file or directory (os error 2)"},
           {"killed", "Не удалось восстановить подключение iPhone."},
       }) {
    FakeApp app(c.outcome);
    EXPECT_EQ(failure_of(app.settings), c.expected) << c.outcome;
  }
}

TEST(RepairIphoneConnectionTest, ABackendThatCannotBeStartedOrFound) {
  FakeApp app("restarted");
  fs::remove(app.dir / "bundled-bin/plimber-backend");
  // The path still exists, so the backend is found, but executing a directory fails with EACCES,
  // which is error 13 on Linux.
  fs::create_directories(app.dir / "bundled-bin/plimber-backend");  // a folder cannot be started
  EXPECT_EQ(failure_of(app.settings), "Не удалось восстановить подключение iPhone: Permission denied (os error 13)");

  // Now the executable's folder does not exist and src is removed as well, so no backend is found.
  // That failure arises before the start is attempted and therefore lacks the prefix of the case
  // above.
  app.settings.executable_path = (app.dir / "nowhere/sorvena-desktop").string();
  fs::remove_all(app.dir / "src");
  EXPECT_EQ(failure_of(app.settings), "Не удалось найти backend приложения.");
}

// The development build of the real backend, with a stand-in pkexec first on PATH playing the
// administrator prompt.
TEST(RepairIphoneConnectionTest, TheRealBackendRestartsThroughPkexecOrReportsTheRefusal) {
  if (!fs::exists(SORVENA_DEV_BACKEND)) GTEST_SKIP() << "the backend is not built";
  TempFolder dir;
  fs::create_directories(dir / "path");
  fs::create_symlink(kHelpers / "devices/fake-tool", dir / "path/pkexec");
  BackendSettings settings;
  settings.executable_path = (dir / "sorvena-desktop").string();
  settings.env = plimber::process_environment();
  // The first match on PATH wins, so the folder of the replacement goes in front; the old value
  // stays for the other programs.
  settings.env["PATH"] = (dir / "path").string() + ":" + settings.env["PATH"];
  settings.env["STANDIN_LOG"] = (dir / "calls.log").string();

  // rfind with position 0 can match only at the start, which makes this a test for the beginning
  // of the text; what follows is left open.
  EXPECT_EQ(failure_of(settings).rfind("(no failure) Служба подключения iPhone перезапущена.\n\n", 0), 0u);
  // The whole log is compared, so a second call or another argument would fail the test.
  EXPECT_EQ(nolika_test::read_file(dir / "calls.log"), "pkexec [systemctl] [restart] [usbmuxd]\n");

  // pkexec ends with 126 when the user dismisses the password dialog.
  settings.env["FAKE_pkexec_EXIT"] = "126";
  settings.env["FAKE_pkexec_OUTPUT"] = "Error executing command as another user: Request dismissed\\n";
  const std::string dismissed = failure_of(settings);
  EXPECT_EQ(dismissed.rfind("Восстановление подключения iPhone отменено: окно с паролем администратора закрыто.", 0), 0u)
      << dismissed;
  EXPECT_NE(dismissed.find("Error executing command as another user: Request dismissed"), std::string::npos) << dismissed;
}

}  // namespace
}  // namespace sorvena
