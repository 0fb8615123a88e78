#include "native/history/history.h"

#include "native/base/detailed_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "native/process/backend_test_support.h"
#include "native/process/import_control.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using nolika_test::TempFolder;

// A delivered application whose packaged backend is the history stand-in.
struct FakeApp : testing::StandInApp {
  FakeApp() : StandInApp("process/history.sh") {}
};

// Turns a failed load into its message, so that a table of cases can compare plain strings. The
// detail is written only for a DetailedError and stays as the caller left it otherwise.
std::string failure_of(const std::string& archive, const BackendSettings& settings,
                       std::string* detail = nullptr) {
  try {
    load_history(archive, settings);
  } catch (const DetailedError& error) {
    if (detail) *detail = error.detail();
    return error.what();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  // No expected message reads like this, so a load that wrongly succeeds shows up as a mismatch.
  return "(no failure)";
}

TEST(LoadHistoryTest, ReturnsStandardOutputWholeAndUnparsed) {
  FakeApp app;
  // The path goes to the backend untrimmed; standard error is ignored on success.
  EXPECT_EQ(load_history("  /архив ", app.settings),
            "[{\"id\": 1, \"archive_path\": \"  /архив \", \"bad\": \"\uFFFD\"}]\n");
}

TEST(LoadHistoryTest, FailuresCarryTheBackendsErrorText) {
  FakeApp app;
  struct Case {
    std::string archive;
    std::string expected;
    // Empty where the message already holds the backend's whole text.
    std::string detail;
  };
  // The backend's Russian text as it is; never an empty message, usage text or English.
  for (const Case& c : std::vector<Case>{
           {"/a/fail", "Не удалось открыть журнал импорта.\n\nsqlite: disk I/O error", ""},
           {"/a/fail-empty", "Не удалось прочитать историю.", "Код завершения backend: 1."},
           {"/a/killed", "Не удалось прочитать историю.", "Backend завершён сигналом 9."},
           {"/a/english", "Не удалось прочитать историю.", "database disk image is malformed"},
           {"/a/usage", "Неверные параметры запуска чтения истории.",
            "usage: sorvena history-json [-h] [options]\nsorvena: error: --archive is required"},
           {"/a/usage-russian", "Папка архива не найдена: /a/usage-russian",
            "usage: sorvena history-json [-h] [options]\nsorvena: error: Папка архива не найдена: /a/usage-russian"},
       }) {
    // New for each case, so a detail left by the previous one cannot satisfy the check.
    std::string detail;
    EXPECT_EQ(failure_of(c.archive, app.settings, &detail), c.expected) << c.archive;
    EXPECT_EQ(detail, c.detail) << c.archive;
  }
}

TEST(LoadHistoryTest, StartFailureAndMissingRoot) {
  FakeApp app;
  // The file has to go first, because create_directories fails when a plain file holds the name.
  fs::remove(app.dir / "bundled-bin/plimber-backend");
  fs::create_directories(app.dir / "bundled-bin/plimber-backend");  // a folder cannot be started
  EXPECT_EQ(failure_of("/a", app.settings), "Не удалось прочитать историю: Permission denied (os error 13)");

  BackendSettings none;
  // No packaged backend lies beside this path, and clearing the development root takes away the
  // other place to look.
  none.executable_path = (app.dir / "nowhere/sorvena-desktop").string();
  none.dev_project_root.clear();
  EXPECT_EQ(failure_of("/a", none), "Не удалось найти backend приложения.");
}

// The development build of the real backend, reached the way a development run reaches it.
BackendSettings real_backend(const TempFolder& elsewhere) {
  BackendSettings settings;
  settings.executable_path = (elsewhere / "sorvena-desktop").string();
  return settings;
}

TEST(RealBackendTest, HistoryOfANewArchiveIsEmptyAndCreatesTheStore) {
  if (!fs::exists(SORVENA_DEV_BACKEND)) GTEST_SKIP() << "the backend is not built";
  TempFolder dir;
  fs::path archive = dir / "Новый архив";
  // A folder not made yet stays unmade: reading the history creates no folders.
  EXPECT_EQ(load_history(archive.string(), real_backend(dir)), "[]\n");
  EXPECT_FALSE(fs::exists(archive));
  fs::create_directories(archive);
  EXPECT_EQ(load_history(archive.string(), real_backend(dir)), "[]\n");
  // The store is made once the archive folder exists, although the history is still empty.
  EXPECT_TRUE(fs::exists(archive / ".plimber/imports.sqlite3"));
}

TEST(RealBackendTest, AnImportRunShowsUpInTheHistory) {
  if (!fs::exists(SORVENA_DEV_BACKEND)) GTEST_SKIP() << "the backend is not built";
  fs::path photo = fs::path(NOLIKA_FIXTURES_DIR) / "media/jpeg-datetime-original.jpg";
  if (!fs::exists(photo)) GTEST_SKIP() << "fixture missing";
  TempFolder dir;
  fs::create_directories(dir / "source");
  fs::copy_file(photo, dir / "source/IMG_0001.jpg");
  fs::path archive = dir / "архив";

  std::mutex mutex;
  std::condition_variable done;
  std::optional<Json> result;
  std::vector<std::string> lines;
  start_import(
      ImportRequest{"folder", (dir / "source").string(), archive.string(), "all"},
      [&](const std::string& event, const Json& payload) {
        // The lock guards both lines and result, which the callback fills while the test waits for
        // them.
        std::lock_guard lock(mutex);
        if (event == "import-log") lines.push_back(payload["line"]);
        if (event == "import-finished") result = payload["result"];
        done.notify_all();
      },
      real_backend(dir));
  {
    std::unique_lock lock(mutex);
    // Log lines wake the wait too, so the predicate looks for the result itself; it also covers an
    // import that finished before the wait began.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(120), [&] { return result.has_value(); }));
  }
  EXPECT_EQ((*result)["success"], true) << (*result)["stderr"];
  EXPECT_THAT(lines, ::testing::Contains("Сорвена summary"));
  EXPECT_TRUE(fs::exists(archive / "2021"));

  Json history = Json::parse(load_history(archive.string(), real_backend(dir)));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["status"], "completed");
  EXPECT_EQ(history[0]["imported"], 1);
  EXPECT_EQ(history[0]["source_path"], (dir / "source").string());
}

}  // namespace
}  // namespace sorvena
