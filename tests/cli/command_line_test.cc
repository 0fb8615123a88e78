// The backend's command line seen from outside: exit statuses, error lines, the history listing.
#include <sqlite3.h>

#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/temp_folder.h"

using nolika_test::run_backend;
using nolika_test::TempFolder;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::set<std::string> schema_names(const std::filesystem::path& db_path, const std::string& type) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", -1, &stmt,
                     nullptr);
  sqlite3_bind_text(stmt, 1, type.c_str(), -1, SQLITE_TRANSIENT);
  std::set<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return names;
}

void exec_sql(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_close(db);
}

}  // namespace

TEST(HistoryJson, NewArchiveFolderGetsAnEmptyStore) {
  TempFolder temp;
  auto archive = temp / "nested" / "Архив";
  auto run = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "[]\n");
  EXPECT_EQ(run.err, "");
  auto db = archive / ".plimber" / "imports.sqlite3";
  ASSERT_TRUE(std::filesystem::is_regular_file(db));
  EXPECT_EQ(schema_names(db, "table"),
            (std::set<std::string>{"imported_files", "imported_source_keys", "import_sessions", "import_session_files"}));
  EXPECT_EQ(schema_names(db, "index"),
            (std::set<std::string>{"idx_imported_files_source", "idx_imported_source_keys_fingerprint",
                                   "idx_import_sessions_started", "idx_import_session_files_session"}));
}

TEST(HistoryJson, PrintsSessionsNewestFirstWithTheLimit) {
  TempFolder temp;
  ASSERT_EQ(run_backend({"history-json", "--archive", temp.path().string()}).exit_code, 0);
  exec_sql(temp / ".plimber" / "imports.sqlite3",
           "INSERT INTO import_sessions (started_at, source_type, source_path, archive_path, status, media_found,"
           " new_files, duplicates, imported, error_text) VALUES"
           " ('2024-05-01 10:00:00', 'folder', '/фото/\"новые\"', '/a', 'completed', 3, 2, 1, 2, ''),"
           " ('2024-05-02 10:00:00', 'iphone', 'iPhone', '/a', 'error', 0, 0, 0, 0, 'Сбой\nдеталь');");
  auto all = run_backend({"history-json", "--archive", temp.path().string(), "--limit", "-1"});
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(all.out,
            "[{\"id\": 2, \"started_at\": \"2024-05-02 10:00:00\", \"finished_at\": \"\", \"source_type\": \"iphone\", "
            "\"source_path\": \"iPhone\", \"archive_path\": \"/a\", \"status\": \"error\", \"media_found\": 0, "
            "\"new_files\": 0, \"duplicates\": 0, \"imported\": 0, \"error_text\": \"Сбой\\nдеталь\"}, "
            "{\"id\": 1, \"started_at\": \"2024-05-01 10:00:00\", \"finished_at\": \"\", \"source_type\": \"folder\", "
            "\"source_path\": \"/фото/\\\"новые\\\"\", \"archive_path\": \"/a\", \"status\": \"completed\", "
            "\"media_found\": 3, \"new_files\": 2, \"duplicates\": 1, \"imported\": 2, \"error_text\": \"\"}]\n");
  auto one = run_backend({"history-json", "--archive", temp.path().string(), "--limit", "1"});
  EXPECT_THAT(one.out, StartsWith("[{\"id\": 2,"));
  EXPECT_THAT(one.out, testing::Not(HasSubstr("\"id\": 1,")));
  EXPECT_EQ(run_backend({"history-json", "--archive", temp.path().string(), "--limit", "0"}).out, "[]\n");
}

TEST(CommandLine, ErrorsExitWithStatusTwoAndNameTheProgram) {
  TempFolder temp;
  const std::vector<std::vector<std::string>> cases = {
      {},                                                        // no sub-command
      {"no-such-command"},                                       // unknown sub-command
      {"history-json"},                                          // missing required option
      {"history-json", "--archive", temp.path().string(), "--limit", "many"},  // not an integer
      {"history-json", "--archive", temp.path().string(), "--bogus"},          // unknown option
  };
  for (const auto& args : cases) {
    auto run = run_backend(args);
    EXPECT_EQ(run.exit_code, 2) << testing::PrintToString(args);
    EXPECT_THAT(run.err, StartsWith("usage: sorvena")) << testing::PrintToString(args);
    EXPECT_THAT(run.err, HasSubstr("\nsorvena: error: ")) << testing::PrintToString(args);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(temp / ".plimber")) << "no work may start on a command-line error";
}

TEST(CommandLine, StoreFailuresExitWithStatusOneAndKeepTheFile) {
  TempFolder temp;
  auto db = nolika_test::write_file(temp / ".plimber" / "imports.sqlite3", "this is not a database, just text\n");
  auto run = run_backend({"history-json", "--archive", temp.path().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("StoreError: "));
  EXPECT_EQ(nolika_test::read_file(db), "this is not a database, just text\n");

  // A file where the archive folder should be.
  auto blocker = nolika_test::write_file(temp / "file-not-folder", "x");
  auto blocked = run_backend({"history-json", "--archive", (blocker / "archive").string()});
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_FALSE(blocked.err.empty());
}

TEST(CommandLine, AReaderThatWentAwayDoesNotFailTheBackend) {
  TempFolder temp;
  // The reader exits before the backend prints: its write fails with a broken pipe.
  auto run = nolika_test::run_program(
      {"/bin/bash", "-c", "\"$0\" history-json --archive \"$1\" | head -c0; echo \"status=${PIPESTATUS[0]}\"",
       NOLIKA_BACKEND_PATH, temp.path().string()});
  EXPECT_EQ(run.out, "status=0\n");
  EXPECT_TRUE(std::filesystem::exists(temp / ".plimber" / "imports.sqlite3"));
}
