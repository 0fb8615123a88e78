// The backend's command line seen from outside: exit statuses, error lines, the history listing.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Names of the schema objects of one type ("table" or "index"), leaving out those SQLite makes for
// itself. A set, so that the tests do not depend on the order of creation.
std::set<std::string> schema_names(const std::filesystem::path& db_path, const std::string& type) {
  sqlite3* db = nullptr;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
  // returns a set cannot do. Opening read-only also keeps this check from creating the database it
  // is meant to find.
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

// Changes a store behind the backend's back. A failed ASSERT leaves only this helper, and the
// calling test runs on.
void exec_sql(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // SQLite may leave the message null, and a null char pointer must not be streamed.
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_close(db);
}

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found in "aaa" at 0 and at 1, which gives 2.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs the backend with its standard output on a pipe whose reading end is already closed, so
// every write it makes fails with a broken pipe. Gives the exit status.
int run_backend_into_closed_pipe(const std::vector<std::string>& args) {
  // Failures of the helper itself come back as -100, -101 or -102, which no exit status (0 to 255)
  // can equal.
  int fds[2];
  if (pipe(fds) != 0) return -100;
  // Closed before the spawn, so the child does not inherit a reading end that would keep the pipe
  // alive, and its very first write already fails.
  close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // Error messages go into the same broken pipe, so the failing runs are tested without a reader
  // as well.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<std::string> argv_text = {NOLIKA_BACKEND_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_text, which must not be changed or grown until
  // the spawn is done.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) return -101;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -102;
  // Death by a signal gives a negative number: SIGPIPE, 13 on Linux, becomes -13. A backend killed
  // by the broken pipe therefore cannot pass for one that exited by itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

// The same command is run twice, and only the existence of the archive folder differs. The listing
// is "[]" both times, but the store may be created only in a folder that is already there.
TEST(HistoryJson, NewArchiveFolderGetsAnEmptyStore) {
  TempFolder temp;
  auto archive = temp / "nested" / "Архив";
  // No archive yet: an empty history, and no folder made for it.
  auto missing = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_EQ(missing.exit_code, 0) << missing.err;
  EXPECT_EQ(missing.out, "[]\n");
  EXPECT_FALSE(std::filesystem::exists(temp / "nested"));

  std::filesystem::create_directories(archive);
  auto run = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "[]\n");
  EXPECT_EQ(run.err, "");
  auto db = archive / ".plimber" / "imports.sqlite3";
  ASSERT_TRUE(std::filesystem::is_regular_file(db));
  // The sets are compared whole, so an extra table or index fails the test just as a missing one
  // does. The session_moves table is not expected here: UndoJournal adds it when it opens a store.
  EXPECT_EQ(schema_names(db, "table"),
            (std::set<std::string>{"imported_files", "imported_source_keys", "import_sessions", "import_session_files"}));
  EXPECT_EQ(schema_names(db, "index"),
            (std::set<std::string>{"idx_imported_files_source", "idx_imported_source_keys_fingerprint",
                                   "idx_import_sessions_started", "idx_import_session_files_session"}));
}

TEST(HistoryJson, PrintsSessionsNewestFirstWithTheLimit) {
  TempFolder temp;
  // This run only creates the store, so that exec_sql has tables to insert into.
  ASSERT_EQ(run_backend({"history-json", "--archive", temp.path().string()}).exit_code, 0);
  // The older session goes in first, so the expected order cannot come from the order of
  // insertion. The quotes in the path and the line break in the error text check the JSON
  // escaping, and finished_at is left out to show that an unset time is printed as an empty
  // string.
  exec_sql(temp / ".plimber" / "imports.sqlite3",
           "INSERT INTO import_sessions (started_at, source_type, source_path, archive_path, status, media_found,"
           " new_files, duplicates, imported, error_text) VALUES"
           " ('2024-05-01 10:00:00', 'folder', '/фото/\"новые\"', '/a', 'completed', 3, 2, 1, 2, ''),"
           " ('2024-05-02 10:00:00', 'iphone', 'iPhone', '/a', 'error', 0, 0, 0, 0, 'Сбой\nдеталь');");
  auto all = run_backend({"history-json", "--archive", temp.path().string(), "--limit", "1000"});
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(all.out,
            "[{\"id\": 2, \"started_at\": \"2024-05-02 10:00:00\", \"finished_at\": \"\", \"source_type\": \"iphone\", "
            "\"source_path\": \"iPhone\", \"archive_path\": \"/a\", \"status\": \"error\", \"media_found\": 0, "
            "\"new_files\": 0, \"duplicates\": 0, \"imported\": 0, \"error_text\": \"Сбой\\nдеталь\"}, "
            "{\"id\": 1, \"started_at\": \"2024-05-01 10:00:00\", \"finished_at\": \"\", \"source_type\": \"folder\", "
            "\"source_path\": \"/фото/\\\"новые\\\"\", \"archive_path\": \"/a\", \"status\": \"completed\", "
            "\"media_found\": 3, \"new_files\": 2, \"duplicates\": 1, \"imported\": 2, \"error_text\": \"\"}]\n");
  // With room for one session it must be the newest, so the limit has to apply after the sorting.
  auto one = run_backend({"history-json", "--archive", temp.path().string(), "--limit", "1"});
  EXPECT_THAT(one.out, StartsWith("[{\"id\": 2,"));
  EXPECT_THAT(one.out, testing::Not(HasSubstr("\"id\": 1,")));
  // Zero means no sessions at all, not "no limit".
  EXPECT_EQ(run_backend({"history-json", "--archive", temp.path().string(), "--limit", "0"}).out, "[]\n");
}

TEST(HistoryJson, LimitIsAWholeDecimalNumber) {
  TempFolder temp;
  ASSERT_EQ(run_backend({"history-json", "--archive", temp.path().string()}).exit_code, 0);
  std::string values;
  // Sixty sessions are more than the default limit of 50, so the last check of this test can tell
  // the default from a listing without a limit. The separator goes before each row but the first.
  for (int i = 0; i < 60; ++i) values += std::string(i ? ", " : "") + "('folder', '/a')";
  exec_sql(temp / ".plimber" / "imports.sqlite3",
           "INSERT INTO import_sessions (source_type, archive_path) VALUES " + values);
  // Pairs a limit as typed with the number of sessions it must give. Signs and leading zeros are
  // accepted as long as the value is a whole number that is not negative.
  const std::pair<const char*, size_t> cases[] = {
      {"010", 10},  // ten, not octal eight
      {"60", 60},   // a negative limit is refused (EmptyPathsBadNumbersAndWrongFoldersAreRefusedInRussian)
      {"-0", 0},
      {"+3", 3},
  };
  for (const auto& [limit, sessions] : cases) {
    auto run = run_backend({"history-json", "--archive", temp.path().string(), "--limit", limit});
    EXPECT_EQ(run.exit_code, 0) << limit << run.err;
    // Each session's object opens with its id, so counting that opening counts the sessions.
    EXPECT_EQ(count_of(run.out, "{\"id\": "), sessions) << limit;
  }
  EXPECT_EQ(count_of(run_backend({"history-json", "--archive", temp.path().string()}).out, "{\"id\": "), 50u);
}

TEST(CommandLine, ErrorsExitWithStatusTwoAndNameTheProgram) {
  TempFolder temp;
  // Each entry is wrong in a way the parser alone can see, such as a missing command, an unknown
  // option, a value outside the permitted words or a number in the wrong form. The folder given as
  // source or archive exists, so the refusal cannot be due to the paths.
  const std::vector<std::vector<std::string>> cases = {
      {},                                                        // no sub-command
      {"no-such-command"},                                       // unknown sub-command
      {"history-json"},                                          // missing required option
      {"history-json", "--archive", temp.path().string(), "--limit", "many"},  // not an integer
      {"history-json", "--archive", temp.path().string(), "--bogus"},          // unknown option
      {"history-json", "--archive", temp.path().string(), "--limit", "0x10"},  // not decimal
      {"history-json", "--archive", temp.path().string(), "--limit", "1.5"},
      {"history-json", "--archive", temp.path().string(), "--limit"},          // value missing
      {"scan", "--source", temp.path().string(), "--dest", (temp / "a").string(), "--media", "gif"},
      {"import", "--source", temp.path().string(), "--dest", (temp / "a").string(), "--conversion", "webp"},
      {"import", "--source", temp.path().string()},                            // no --dest
      {"iphone-import"},                                                       // no --dest
      {"iphone-import", "--dest", (temp / "a").string(), "--limit", "five"},
      {"iphone-list", "--timeout", "1.5"},
      {"android-import", "--dest", (temp / "a").string(), "--media", "gif"},
      {"android-import", "--dest", (temp / "a").string(), "--full-check=maybe"},
      {"iphone-repair", "--now"},
  };
  for (const auto& args : cases) {
    auto run = run_backend(args);
    EXPECT_EQ(run.exit_code, 2) << testing::PrintToString(args);
    // One Russian sentence and where help is; no English usage text.
    EXPECT_THAT(run.err, StartsWith("sorvena: ошибка: ")) << testing::PrintToString(args);
    // MatchesRegex has to match the whole text, so this permits exactly two lines: one sentence
    // and the pointer to the help. The part after the program's name leaves room for a
    // sub-command.
    EXPECT_THAT(run.err, testing::MatchesRegex("sorvena: ошибка: [^\n]+\nСправка: sorvena[a-z -]* --help\n"))
        << run.err;
    // These English words would show that the parsing library's own message had slipped through.
    EXPECT_THAT(run.err, testing::Not(testing::ContainsRegex("usage|error|required|expected|convert")))
        << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Both places where work would leave a trace are checked: the history cases use the temporary
  // folder itself as the archive, the import cases its subfolder "a".
  EXPECT_FALSE(std::filesystem::exists(temp / ".plimber")) << "no work may start on a command-line error";
  EXPECT_FALSE(std::filesystem::exists(temp / "a"));

  // The error line names what is wrong.
  EXPECT_THAT(run_backend({"histroy-json"}).err,
              HasSubstr("sorvena: ошибка: неизвестная команда «histroy-json»"));
  EXPECT_THAT(run_backend({}).err,
              HasSubstr("sorvena: ошибка: не указана команда (допустимы: scan, import,"));
  // A command is known here, so the complaint is about its option and no longer about the command.
  EXPECT_THAT(run_backend({"history-json"}).err, HasSubstr("не указан обязательный параметр --archive"));
  EXPECT_THAT(run_backend({"scan", "--source", temp.path().string(), "--dest", "a", "--media", "gif"}).err,
              HasSubstr("gif"));
}

// Values a user can get wrong are refused before any work, in Russian, with status 2: nothing is
// read, created or imported.
TEST(CommandLine, EmptyPathsBadNumbersAndWrongFoldersAreRefusedInRussian) {
  TempFolder temp;
  const std::string source = (temp / "src").string(), archive = (temp / "archive").string();
  // Source and archive each hold a media file, so a run that was not refused would have something
  // to import or scan.
  nolika_test::write_file(temp / "src" / "IMG_0001.JPG", "x");
  nolika_test::write_file(temp / "archive" / "in-archive" / "IMG_0002.JPG", "y");
  const std::string file = nolika_test::write_file(temp / "plain-file", "z").string();
  // Each message is only a part of the expected error line, so the wording around it may vary. The
  // twenty-digit session number is larger than a 64-bit integer can hold, and 0 lies just below
  // the lowest permitted session. The last three cases name the archive or a folder in it by
  // different spellings: the path ending in "/./in-archive/.." is the archive itself, so comparing
  // the texts would not be enough.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", "--source", source, "--dest", ""}, "параметр --dest: путь не может быть пустым"},
      {{"import", "--source", "", "--dest", archive}, "параметр --source: путь не может быть пустым"},
      {{"history-json", "--archive", ""}, "параметр --archive: путь не может быть пустым"},
      {{"verify", "--archive", ""}, "параметр --archive: путь не может быть пустым"},
      {{"iphone-import", "--dest", ""}, "параметр --dest: путь не может быть пустым"},
      {{"undo", "--archive", archive, "--session", "99999999999999999999"},
       "число 99999999999999999999 вне допустимого диапазона"},
      {{"undo", "--archive", archive, "--session", "0"}, "число 0 вне допустимого диапазона (от 1 до"},
      {{"undo", "--archive", archive, "--session", "-3"}, "число -3 вне допустимого диапазона"},
      {{"history-json", "--archive", archive, "--limit", "-1"}, "параметр --limit: число -1 вне допустимого"},
      {{"verify", "--archive", archive, "--limit", "-5"}, "параметр --limit: число -5 вне допустимого"},
      {{"scan", "--source", source, "--dest", archive, "--limit", "-1"}, "число -1 вне допустимого"},
      {{"import", "--source", source, "--dest", file}, "Это не папка: " + file},
      {{"scan", "--source", source, "--dest", file}, "Это не папка: " + file},
      {{"android-import", "--dest", file}, "Это не папка: " + file},
      {{"verify", "--archive", file}, "Это не папка: " + file},
      {{"undo", "--archive", file, "--session", "1"}, "Это не папка: " + file},
      {{"history-json", "--archive", file}, "Это не папка: " + file},
      {{"reset-journal", "--archive", file}, "Это не папка: " + file},
      {{"import", "--source", file, "--dest", archive}, "Это не папка: " + file},
      {{"import", "--source", (temp / "missing").string(), "--dest", archive},
       "Папка не найдена: " + (temp / "missing").string()},
      {{"import", "--source", archive, "--dest", archive},
       "Папка источника находится внутри архива: " + archive},
      {{"import", "--source", archive + "/in-archive", "--dest", archive + "/"},
       "Папка источника находится внутри архива: " + archive + "/in-archive"},
      {{"scan", "--source", archive + "/./in-archive/..", "--dest", archive},
       "Папка источника находится внутри архива: "},
  };
  const auto archive_before = nolika_test::read_file(temp / "archive" / "in-archive" / "IMG_0002.JPG");
  for (const auto& c : cases) {
    // Adds the arguments to any failure below, as the checks are the same for each case.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto run = run_backend(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, StartsWith("sorvena: ошибка: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
  // A store folder here would mean that a command had opened the archive before its arguments were
  // checked.
  EXPECT_FALSE(std::filesystem::exists(temp / "archive" / ".plimber")) << "no work may start";
  EXPECT_FALSE(std::filesystem::exists(temp / ".plimber"));
  // The imports and scans from inside the archive must leave its files as they were.
  EXPECT_EQ(nolika_test::read_file(temp / "archive" / "in-archive" / "IMG_0002.JPG"), archive_before);
}

// A second name of the archive folder (a link to it, a bind mount) is the archive all the same.
TEST(CommandLine, ASourceThatIsTheArchiveUnderAnotherNameIsRefused) {
  TempFolder temp;
  nolika_test::write_file(temp / "archive" / "2024" / "IMG_0001.JPG", "x");
  // By its text, "link-to-archive/2024" is not below "archive". Only following the link shows that
  // the source lies inside the archive.
  std::filesystem::create_directory_symlink(temp / "archive", temp / "link-to-archive");
  const auto run = run_backend({"import", "--source", (temp / "link-to-archive" / "2024").string(), "--dest",
                                (temp / "archive").string()});
  EXPECT_EQ(run.exit_code, 2);
  // The message repeats the path as the user typed it, not the one the link leads to.
  EXPECT_THAT(run.err, HasSubstr("Папка источника находится внутри архива: " +
                                 (temp / "link-to-archive" / "2024").string()));
  // The refusal comes before any store is created in the archive.
  EXPECT_FALSE(std::filesystem::exists(temp / "archive" / ".plimber"));
}

// The help a Linux user reads names no macOS framework or tool.
TEST(CommandLine, HelpTextsNameNoMacosTools) {
  // The empty string stands for the program's general help, where --help is passed without a
  // command.
  for (const char* command : {"", "iphone-debug", "iphone-repair", "iphone-import", "iphone-list"}) {
    std::vector<std::string> args;
    if (*command) args.push_back(command);
    args.push_back("--help");
    auto run = run_backend(args);
    EXPECT_EQ(run.exit_code, 0) << command;
    // The search is case-sensitive, and it looks at standard output, where the help is printed.
    for (const char* word : {"macOS", "ImageCaptureCore", "osascript", "launchd", "swiftc", "Homebrew"})
      EXPECT_EQ(run.out.find(word), std::string::npos) << command << ": " << word << "\n" << run.out;
  }
}

TEST(CommandLine, HelpListsTheSubcommandsInTableOrderOnStandardOutput) {
  auto run = run_backend({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // The rows include the column spacing, so a change of the layout fails this test as well as a
  // change of the wording.
  const char* rows[] = {"scan                        Preview media import plan.",
                        "import                      Copy or move media into the archive.",
                        "resort                      Re-sort an existing archive using embedded metadata.",
                        "reset-journal               Clear duplicate/import journal for an archive.",
                        "clear-staging               Remove old temporary iPhone staging folders.",
                        "history-json                Print import history as JSON.",
                        "iphone-list                 List files visible on a connected iPhone.",
                        "iphone-debug                Show iPhone connection diagnostics.",
                        "iphone-ls                   List a directory through AFC.",
                        "iphone-first                Show the first media path found through AFC.",
                        "iphone-import               Download files from iPhone and sort them into archive.",
                        "iphone-repair               Restart the iPhone USB connection service (asks for the administrator password).",
                        "android-list                List files visible on a connected Android phone.",
                        "android-import              Download files from Android and sort them into archive."};
  size_t at = 0;
  for (const char* row : rows) {
    // Each search starts where the previous row was found, so a row printed too early is missed
    // and reported. A missing row leaves the position unchanged, and the rows after it are still
    // checked.
    size_t found = run.out.find(row, at);
    EXPECT_NE(found, std::string::npos) << row << "\n" << run.out;
    if (found != std::string::npos) at = found;
  }
  auto history = run_backend({"history-json", "--help"});
  EXPECT_EQ(history.exit_code, 0);
  EXPECT_THAT(history.out, HasSubstr("Usage: sorvena history-json"));
  EXPECT_THAT(history.out, HasSubstr("--archive TEXT REQUIRED     Archive folder."));
  // The default shown in the help is the 50 sessions that LimitIsAWholeDecimalNumber gets without
  // the option.
  EXPECT_THAT(history.out, HasSubstr("--limit INT=50"));
}

TEST(CommandLine, StoreFailuresExitWithStatusOneAndKeepTheFile) {
  TempFolder temp;
  // The file stands where the store belongs but lacks the SQLite header, so SQLite refuses it with
  // the text expected below.
  auto db = nolika_test::write_file(temp / ".plimber" / "imports.sqlite3", "this is not a database, just text\n");
  auto run = run_backend({"history-json", "--archive", temp.path().string()});
  // Status 1 is for a command that started and failed; status 2 is kept for a command line that
  // was refused.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // A first line saying what failed, a last line naming the error and its message.
  EXPECT_EQ(run.err, "sorvena history-json: команда завершилась с ошибкой\nStoreError: Не удалось открыть журнал "
                     "импорта " + db.string() + ": file is not a database\n");
  // The unreadable file must not be replaced by a fresh store, as it may be a damaged journal.
  EXPECT_EQ(nolika_test::read_file(db), "this is not a database, just text\n");

  // A file where the archive folder should be.
  auto blocker = nolika_test::write_file(temp / "file-not-folder", "x");
  auto blocked = run_backend({"history-json", "--archive", (blocker / "archive").string()});
  // The path given lies below a plain file, so the folder cannot be made. Naming the file itself
  // as the archive is refused earlier, with status 2.
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_FALSE(blocked.err.empty());
}

TEST(CommandLine, AReaderThatWentAwayDoesNotFailTheBackend) {
  TempFolder temp;
  // The reader exits before the backend prints: its write fails with a broken pipe.
  auto run = nolika_test::run_program(
      {"/bin/bash", "-c", "\"$0\" history-json --archive \"$1\" | head -c0; echo \"status=${PIPESTATUS[0]}\"",
       NOLIKA_BACKEND_PATH, temp.path().string()});
  // PIPESTATUS[0] is the status of the backend, where the shell's own would be that of a later
  // command. Death by SIGPIPE would show here as 141, which is 128 + 13. The program and the
  // folder reach the script as $0 and $1, so their paths need no quoting inside it.
  EXPECT_EQ(run.out, "status=0\n");
  // The store was set up although nobody read the listing.
  EXPECT_TRUE(std::filesystem::exists(temp / ".plimber" / "imports.sqlite3"));
}

TEST(CommandLine, AnImportWhoseReaderWentAwayStillCopiesAndRecords) {
  TempFolder temp;
  const std::filesystem::path media = std::filesystem::path(NOLIKA_FIXTURES_DIR) / "media";
  std::filesystem::create_directories(temp / "source");
  // Two pictures and a video, each of a different format, so that the run goes on past its first
  // file.
  for (const char* name : {"jpeg-datetime-original.jpg", "png-exif.png", "mov-creationdate.mov"})
    std::filesystem::copy_file(media / name, temp / "source" / name);
  const auto archive = temp / "archive";

  EXPECT_EQ(run_backend_into_closed_pipe({"import", "--source", (temp / "source").string(), "--dest",
                                          archive.string()}),
            0);
  // The folders are the year, the Russian month name and the day, taken from the date inside the
  // file, since copy_file gives the copy a new modification time.
  EXPECT_TRUE(std::filesystem::is_regular_file(archive / "2021" / "Июль" / "2021-07-14" / "jpeg-datetime-original.jpg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(archive / "2022" / "Август" / "2022-08-09" / "mov-creationdate.mov"));
  // An ordinary run reads back what the unread import recorded. The PNG has no path check of its
  // own, but it is among the 3 files counted as imported.
  auto history = run_backend({"history-json", "--archive", archive.string()});
  EXPECT_THAT(history.out, HasSubstr("\"status\": \"completed\", \"media_found\": 3, \"new_files\": 3, "
                                     "\"duplicates\": 0, \"imported\": 3"));

  // The history listing itself, and a failure whose message cannot be written either.
  EXPECT_EQ(run_backend_into_closed_pipe({"history-json", "--archive", archive.string()}), 0);
  nolika_test::write_file(temp / "bad" / ".plimber" / "imports.sqlite3", "not a database");
  // The statuses are the same as with a reader present: 1 for a store that cannot be opened, and 2
  // for the missing --archive on the next line. A message that cannot be written must not change
  // them.
  EXPECT_EQ(run_backend_into_closed_pipe({"history-json", "--archive", (temp / "bad").string()}), 1);
  EXPECT_EQ(run_backend_into_closed_pipe({"history-json"}), 2);
}

// libav and libvips with what they pull in cost every start tens of milliseconds, so the backend
// links neither and opens each when a run first needs it. The dynamic loader's own log
// (LD_DEBUG=files) names every library a run loaded.
TEST(CommandLine, LibavAndLibvipsAreLoadedOnlyByRunsThatNeedThem) {
  TempFolder temp;
  const std::filesystem::path fixtures(NOLIKA_FIXTURES_DIR);
  std::filesystem::create_directories(temp / "source");
  // The sources are one video and one HEIC picture, so that a single import shows which library
  // each of them needs.
  std::filesystem::copy_file(fixtures / "media" / "mov-creationdate.mov", temp / "source" / "clip.mov");
  std::filesystem::copy_file(fixtures / "engine" / "rotated.heic", temp / "source" / "IMG_0002.HEIC");
  const auto archive = temp / "archive";
  nolika_test::ProgramOptions traced;
  // The loader writes its log to standard error, so run.err holds it in the traced runs and cannot
  // be expected to be empty.
  traced.env["LD_DEBUG"] = "files";
  auto loads = [](const nolika_test::ProgramRun& run, const std::string& library) {
    // The ".so." after the name keeps one library from passing for another: "libc" matches
    // "file=libc.so.6" but not "file=libcurl.so.4".
    return run.err.find("file=" + library + ".so.") != std::string::npos;
  };

  // The first list spells out its type because the loop takes the element type from it; a bare
  // brace list has none to offer.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"history-json", "--archive", archive.string()}}) {
    SCOPED_TRACE(args.front());
    const auto run = run_backend(args, traced);
    EXPECT_EQ(run.exit_code, 0);
    // Without this check the two below would also pass when the loader wrote no log at all.
    EXPECT_TRUE(loads(run, "libc"));  // the log is there
    EXPECT_FALSE(loads(run, "libavformat"));
    EXPECT_FALSE(loads(run, "libvips"));
  }

  // The conversion to JPEG is what calls for libvips here: the HEIC picture has to be decoded and
  // written anew.
  const auto run = run_backend({"import", "--source", (temp / "source").string(), "--dest", archive.string(),
                                "--conversion", "heic_jpeg"},
                               traced);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A phone's QuickTime clip is dated from its own boxes: libav is not needed for it.
  EXPECT_FALSE(loads(run, "libavformat"));
  EXPECT_TRUE(loads(run, "libvips"));
  EXPECT_TRUE(std::filesystem::is_regular_file(archive / "2022" / "Август" / "2022-08-09" / "clip.mov"));
  // The new extension shows that the picture was converted and not just copied, so libvips was
  // loaded for real work.
  EXPECT_TRUE(std::filesystem::is_regular_file(archive / "2024" / "Май" / "2024-05-02" / "IMG_0002.jpg"));

  // A Matroska video is dated through libav.
  std::filesystem::create_directories(temp / "camcorder");
  std::filesystem::copy_file(fixtures / "media" / "formats" / "date-utc.mkv", temp / "camcorder" / "clip.mkv");
  // A run of its own, because the log covers one process: in the import above, the absence of
  // libavformat had to be shown.
  const auto matroska = run_backend({"import", "--source", (temp / "camcorder").string(), "--dest", archive.string()},
                                    traced);
  ASSERT_EQ(matroska.exit_code, 0) << matroska.err;
  EXPECT_TRUE(loads(matroska, "libavformat"));
}
