#include "native/history/clear_staging.h"

#include <gtest/gtest.h>

#include "native/base/detailed_error.h"
#include "native/process/backend_test_support.h"
#include "plimber/common/host.h"
#include "plimber/common/paths.h"
#include "plimber/staging/staging_layout.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using nolika_test::write_file;

class ClearStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the parent is resolved, since the archive folder does not exist yet and canonical needs
    // an existing path. The key below is then computed from a path free of links.
    archive_ = fs::canonical(home_.path()) / "Архив";
    fs::create_directories(archive_);
    plimber::Host host;
    host.temp_dir = tmp_.path();
    const std::string key = plimber::archive_key(archive_);
    mine_ = {plimber::iphone_staging_root(host) / key / "20240101-100000",
             plimber::android_staging_root(host) / key / "20240102-100000"};
    // Five bytes here and two in the next file add up to the 7 Б of the first test's answer.
    write_file(mine_[0] / "DCIM/IMG_1.HEIC", "12345");
    write_file(mine_[1] / "DCIM/IMG_2.JPG", "12");
    // Another archive's download: not this archive's to clear.
    others_ = plimber::iphone_staging_root(host) / "0123456789abcdef" / "20240103-100000";
    write_file(others_ / "IMG_3.JPG", "1");
  }

  // The development build of the real backend, with this test's temporary folder.
  BackendSettings real_backend() const {
    BackendSettings settings;
    settings.executable_path = (home_ / "sorvena-desktop").string();
    // The whole environment is copied, so TMPDIR is all that differs from the test's own.
    settings.env = plimber::process_environment();
    settings.env["TMPDIR"] = tmp_.path().string();
    return settings;
  }

  TempFolder tmp_, home_;
  fs::path archive_, others_;
  std::vector<fs::path> mine_;
};

TEST_F(ClearStagingTest, TheRealBackendClearsThisArchivesFoldersAndTheAnswerSaysWhat) {
  if (!fs::exists(SORVENA_DEV_BACKEND)) GTEST_SKIP() << "the backend is not built";
  EXPECT_EQ(clear_temp_staging(archive_.string(), tmp_.path().string(), real_backend()),
            "Временные файлы удалены: 2 папки, 7 Б.");
  for (const auto& folder : mine_) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_TRUE(fs::exists(others_ / "IMG_3.JPG"));
  // The other archive's folder is still on disk here, so this answer also shows that it is not
  // counted.
  EXPECT_EQ(clear_temp_staging(archive_.string(), tmp_.path().string(), real_backend()),
            "Временных файлов не было.");
}

TEST_F(ClearStagingTest, FoldersLeftBehindAreAFailureNamingThem) {
  testing::StandInApp app("process/clear_staging_noop.sh");
  try {
    clear_temp_staging(archive_.string(), tmp_.path().string(), app.settings);
    ADD_FAILURE() << "reported as cleared";
  } catch (const DetailedError& error) {
    // The sentence carries the count alone; the paths go into the detail.
    EXPECT_STREQ(error.what(), "Не удалось удалить часть временных файлов: осталось 2 папки.");
    EXPECT_NE(error.detail().find(mine_[0].string()), std::string::npos) << error.detail();
    EXPECT_NE(error.detail().find(mine_[1].string()), std::string::npos) << error.detail();
  }
}

TEST_F(ClearStagingTest, UsageTextBecomesTheRussianSentence) {
  testing::StandInApp app("process/exit_two.sh");
  try {
    clear_temp_staging(archive_.string(), tmp_.path().string(), app.settings);
    ADD_FAILURE() << "no failure";
  } catch (const DetailedError& error) {
    EXPECT_STREQ(error.what(), "Неверные параметры запуска очистки временных файлов.");
    EXPECT_NE(error.detail().find("usage: sorvena"), std::string::npos);
  }
}

}  // namespace
}  // namespace sorvena
