#include "native/history/file_info.h"

#include <gtest/gtest.h>

#include "native/base/detailed_error.h"
#include "native/process/backend_test_support.h"

namespace sorvena {
namespace {

struct FakeApp : testing::StandInApp {
  FakeApp() : StandInApp("process/file_info.sh") {}
};

TEST(FileInfoTest, TheBackendsJsonLineComesBackUnparsed) {
  FakeApp app;
  // The closing line break is part of the expected text, so a reader that trimmed the output would
  // fail here.
  EXPECT_EQ(file_info("/архив", "/архив/2019/Май/2019-05-12/a.jpg", app.settings),
            "{\"archive_path\":\"/архив/2019/Май/2019-05-12/a.jpg\",\"capture_time\":\"2019-05-12 00:00:00\","
            "\"date_source\":\"file_name\",\"size\":3,\"session_id\":1,\"source_path\":\"/s/a.jpg\","
            "\"imported_at\":\"2026-12-19 10:35:00\"}\n");
  // A file the journal does not know is a successful run that prints null, not an error.
  EXPECT_EQ(file_info("/архив", "/архив/unknown.jpg", app.settings), "null\n");
}

TEST(FileInfoTest, FailuresAreRussian) {
  FakeApp app;
  try {
    file_info("/архив", "/архив/locked.jpg", app.settings);
    ADD_FAILURE() << "no failure";
  } catch (const DetailedError& error) {
    EXPECT_STREQ(error.what(), "Не удалось открыть журнал импорта: база данных повреждена");
  }
  testing::StandInApp usage("process/exit_two.sh");
  try {
    file_info("/архив", "/архив/a.jpg", usage.settings);
    ADD_FAILURE() << "no failure";
  } catch (const DetailedError& error) {
    EXPECT_STREQ(error.what(), "Неверные параметры запуска чтения сведений о файле.");
    EXPECT_NE(error.detail().find("usage: sorvena [-h]"), std::string::npos);
  }
}

}  // namespace
}  // namespace sorvena
