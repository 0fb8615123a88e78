#include "native/commands/app_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

// The table's executors, run by hand so a test can see what went where.
struct Loops {
  std::deque<Task> pool, main;
  // The executors keep a pointer to this object, so it must outlive the table built on them and
  // must not be moved.
  Executors executors() {
    return {[this](Task t) { pool.push_back(std::move(t)); },
            [this](Task t) { main.push_back(std::move(t)); }};
  }
  // Drains both queues until neither has work. The outer loop is needed because a finished pool
  // job puts its reply on the main queue, and a task there could queue more pool work.
  void run_all() {
    while (!pool.empty() || !main.empty()) {
      while (!pool.empty()) {
        // Taken out of the queue before it runs, since a running task may add to the same queue.
        Task t = std::move(pool.front());
        pool.pop_front();
        t();
      }
      while (!main.empty()) {
        Task t = std::move(main.front());
        main.pop_front();
        t();
      }
    }
  }
};

class AppCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellOperations ops;
    ops.app_environment = [this] {
      ++runs_;
      return AppEnvironment{"НОЛИКА", "/home/анна/Pictures/Сорвена"};
    };
    ops.start_import = [this](const ImportRequest& request, EventSink sink) {
      ++runs_;
      started_ = request;
      sink("import-log", Json{{"stream", "stdout"}, {"line", "строка"}});
    };
    ops.stop_import = [this] {
      ++runs_;
      // Thrown to show that the text of an exception becomes the error of the reply.
      throw std::runtime_error("Не удалось получить состояние импорта.");
    };
    ops.load_history = [this](const std::string& archive) {
      ++runs_;
      // Ends with a newline so that a test can see the text arrive without being trimmed or
      // parsed.
      return "[{\"archive\":\"" + archive + "\"}]\n";
    };
    ops.list_temp_staging = [this](const std::string&) {
      ++runs_;
      Json item = Json::object();
      item["path"] = "/tmp/plimber/iphone-staging/k/1";
      item["source"] = "iPhone";
      return Json::array({item});
    };
    ops.verify_archive = [this](const std::string& archive, bool adopt,
                                const std::function<void(const VerifyProgress&)>& on_progress) {
      ++runs_;
      // One report is enough to follow progress from the operation to the event sink.
      on_progress({1, 2, "Проверяю архив: 1/2 файлов, 1 Б из 2 Б"});
      return Json{{"archive", archive}, {"adopt", adopt}};
    };
    ops.undo_import = [this](const std::string& archive, int64_t session, bool dry_run) {
      ++runs_;
      return Json{{"archive", archive}, {"session", session}, {"dry_run", dry_run}};
    };
    ops.repair_iphone_connection = [this] {
      ++runs_;
      // The flag is read when the job runs, so a test can set it after the command has been
      // registered.
      if (repair_refused_) throw std::runtime_error("Не удалось восстановить подключение iPhone.");
      return std::string("Служба подключения iPhone перезапущена.");
    };
    ops.clear_staging = [this](const std::string& archive) {
      ++runs_;
      return "Временные файлы удалены: " + archive;
    };
    ops.file_info = [this](const std::string& archive, const std::string& path) {
      ++runs_;
      return "{\"archive\":\"" + archive + "\",\"path\":\"" + path + "\"}\n";
    };
    ops_ = ops;
    // Anywhere: these tests are about arguments and answers; the places have their own test.
    register_app_commands(table_, ops, [this](const std::string& event, const Json& payload) {
      // Stored as the name, a space and the JSON text. Keys keep the order in which they were
      // inserted, so the expected strings below depend on it.
      events_.push_back(event + " " + payload.dump());
    }, ArchivePlaces({"/"}, std::make_shared<ChosenFolders>()));
  }

  // Runs one command to its end and returns its outcome. It serves rejected commands too, whose
  // reply comes during dispatch with nothing queued. The reply must come exactly once: a second
  // one fails inside the callback, a missing one after the queues are drained.
  Outcome call(const std::string& command, const Json& args) {
    Outcome result;
    bool answered = false;
    // Capturing locals by reference is sound only because the queues are drained before this
    // function returns.
    table_.dispatch(command, args, [&](Outcome outcome) {
      EXPECT_FALSE(answered) << "answered twice";
      answered = true;
      result = std::move(outcome);
    });
    loops_.run_all();
    EXPECT_TRUE(answered);
    return result;
  }

  // A valid request that tests spoil one key at a time. The space at the end of sourcePath is
  // deliberate, and backupPath is left out because it is optional.
  static Json full_request() {
    return Json{{"sourceMode", "folder"},
                {"sourcePath", "/home/анна/Фото "},
                {"archivePath", "/home/анна/Архив"},
                {"mediaFilter", "photo"},
                {"moveFiles", true},
                {"convertHeicToJpeg", false},
                {"fullDeviceCheck", true}};
  }

  // Declared before table_, whose initializer calls executors() on it; members are built in the
  // order of declaration.
  Loops loops_;
  CommandTable table_{loops_.executors()};
  ShellOperations ops_;
  // Counts the operations that started. Zero after a command shows that it was refused, or still
  // waits in a queue.
  int runs_ = 0;
  bool repair_refused_ = false;
  ImportRequest started_;
  std::vector<std::string> events_;
};

TEST_F(AppCommands, AppEnvironmentKeysInOrder) {
  Outcome outcome = call("app_environment", Json::object());
  ASSERT_TRUE(outcome.ok);
  // Compared as text, because comparing parsed values would not make the order plain to see.
  EXPECT_EQ(outcome.value.dump(-1, ' ', false),
            R"({"app_name":"НОЛИКА","default_archive_path":"/home/анна/Pictures/Сорвена"})");
}

TEST_F(AppCommands, StartImportReadsEveryKeyAndForwardsEvents) {
  Json args{{"request", full_request()}};
  // A key the shell does not know must not make the request fail.
  args["request"]["extra"] = "ignored";
  Outcome outcome = call("start_import", args);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_EQ(started_.source_mode, "folder");
  EXPECT_EQ(started_.source_path, "/home/анна/Фото ");  // untrimmed
  EXPECT_EQ(started_.archive_path, "/home/анна/Архив");
  EXPECT_EQ(started_.media_filter, "photo");
  EXPECT_TRUE(started_.move_files);
  EXPECT_FALSE(started_.convert_heic_to_jpeg);
  EXPECT_TRUE(started_.full_device_check);
  EXPECT_EQ(events_, std::vector<std::string>{R"(import-log {"stream":"stdout","line":"строка"})"});
}

TEST_F(AppCommands, BadArgumentsAreRejectedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    Json args;
    const char* names;  // the argument (and field) the message must name
  };
  Json no_check = full_request();
  no_check.erase("fullDeviceCheck");
  Json text_move = full_request();
  text_move["moveFiles"] = "true";
  Json null_path = full_request();
  null_path["sourcePath"] = nullptr;
  Json relative_source = full_request();
  relative_source["sourcePath"] = "Фото";
  Json nul_archive = full_request();
  // The explicit length carries the NUL into the string; without it the text would end there. The
  // 27 bytes are 25 for the path, whose Cyrillic letters take two each, then the NUL and one
  // slash.
  nul_archive["archivePath"] = std::string("/home/анна/Архив\0/etc", 27);
  // Four bytes: the slash, a, the NUL and b.
  const std::string nul_path("/a\0b", 4);
  // Each case has a single fault, so the word looked for in the message shows which check refused
  // it. The session number appears twice because 0 has the right type but is out of range, while
  // "3" has the wrong type.
  const Case cases[] = {
      {"start_import", Json::object(), "request"},
      {"start_import", Json{{"request", "folder"}}, "request"},
      {"start_import", Json{{"request", no_check}}, "fullDeviceCheck"},
      {"start_import", Json{{"request", text_move}}, "moveFiles"},
      {"start_import", Json{{"request", null_path}}, "sourcePath"},
      {"start_import", Json::array(), "start_import"},
      {"load_history", Json::object(), "archivePath"},
      {"load_history", Json{{"archivePath", 7}}, "archivePath"},
      {"load_history", Json{{"archive_path", "/a"}}, "archivePath"},  // keys are exact
      {"list_temp_staging", Json{{"archivePath", nullptr}}, "archivePath"},
      {"verify_archive", Json{{"archivePath", "/a"}}, "adoptUntracked"},
      {"verify_archive", Json{{"archivePath", "  "}, {"adoptUntracked", false}}, "архива"},
      {"undo_import", Json{{"archivePath", "/a"}, {"sessionId", 0}, {"dryRun", true}}, "sessionId"},
      {"undo_import", Json{{"archivePath", "/a"}, {"sessionId", "3"}, {"dryRun", true}}, "sessionId"},
      {"undo_import", Json{{"archivePath", "/a"}, {"sessionId", 3}}, "dryRun"},
      {"undo_import", Json{{"archivePath", ""}, {"sessionId", 3}, {"dryRun", false}}, "архива"},
      // Paths: never relative, never with a NUL, and an archive folder never empty.
      {"start_import", Json{{"request", relative_source}}, "sourcePath"},
      {"start_import", Json{{"request", nul_archive}}, "нулевой"},
      {"load_history", Json{{"archivePath", ""}}, "не выбрана папка архива"},
      {"load_history", Json{{"archivePath", "Pictures/Сорвена"}}, "полным"},
      {"load_history", Json{{"archivePath", nul_path}}, "нулевой"},
      {"list_temp_staging", Json{{"archivePath", "архив"}}, "полным"},
      {"verify_archive", Json{{"archivePath", "./a"}, {"adoptUntracked", false}}, "полным"},
      {"undo_import", Json{{"archivePath", nul_path}, {"sessionId", 3}, {"dryRun", true}}, "нулевой"},
      {"clear_staging", Json::object(), "archivePath"},
      {"clear_staging", Json{{"archivePath", " "}}, "не выбрана папка архива"},
      {"file_info", Json{{"archivePath", "/a"}}, "path"},
      {"file_info", Json{{"archivePath", "/a"}, {"path", "2024/IMG.jpg"}}, "полным"},
      {"file_info", Json{{"archivePath", "a"}, {"path", "/a/IMG.jpg"}}, "полным"},
      {"check_source_folder", Json{{"path", nul_path}, {"archivePath", "/a"}}, "нулевой"},
      {"check_source_folder", Json{{"path", "/a"}, {"archivePath", "a"}}, "полным"},
      {"repair_iphone_connection", Json::array(), "объектом"},
      {"repair_iphone_connection", Json("usbmuxd"), "объектом"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok);
    // The error has to name the command as well as the argument, since the page receives nothing
    // but this text.
    EXPECT_NE(outcome.error.find(c.command), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(c.names), std::string::npos) << outcome.error;
  }
  // One check after the loop covers all cases, as nothing resets the counter in between. It says
  // nothing of check_source_folder, which calls no operation of the record.
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(AppCommands, TheArchiveCheckSendsItsProgressAndTheUndoItsValues) {
  Outcome check = call("verify_archive", Json{{"archivePath", "/архив"}, {"adoptUntracked", true}});
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.value, (Json{{"archive", "/архив"}, {"adopt", true}}));
  EXPECT_EQ(events_,
            std::vector<std::string>{
                R"(verify-progress {"done":1,"total":2,"line":"Проверяю архив: 1/2 файлов, 1 Б из 2 Б"})"});

  Outcome undo = call("undo_import", Json{{"archivePath", "/архив"}, {"sessionId", 12}, {"dryRun", true}});
  ASSERT_TRUE(undo.ok) << undo.error;
  EXPECT_EQ(undo.value, (Json{{"archive", "/архив"}, {"session", 12}, {"dry_run", true}}));
}

TEST_F(AppCommands, TheIphoneRepairWaitsOnThePoolAndAnswersWithItsText) {
  Outcome outcome;
  // Dispatched by hand, because call() would drain the queues and hide where the job had waited.
  table_.dispatch("repair_iphone_connection", Json::object(), [&](Outcome o) { outcome = std::move(o); });
  EXPECT_EQ(runs_, 0);  // the password prompt is never waited for on the main thread
  ASSERT_EQ(loops_.pool.size(), 1u);
  loops_.run_all();
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value, Json("Служба подключения iPhone перезапущена."));

  repair_refused_ = true;
  // Null stands for no arguments and is accepted here, while an array or a text is refused.
  Outcome refused = call("repair_iphone_connection", nullptr);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Не удалось восстановить подключение iPhone.");
}

TEST_F(AppCommands, ResultsAndFailuresOfTheOperations) {
  Outcome history = call("load_history", Json{{"archivePath", "/a "}});
  ASSERT_TRUE(history.ok);
  // The space after /a is part of the folder's name and must survive, as must the final newline.
  EXPECT_EQ(history.value, Json("[{\"archive\":\"/a \"}]\n"));  // text, unparsed, unchanged

  Outcome staging = call("list_temp_staging", Json{{"archivePath", "/a"}});
  ASSERT_TRUE(staging.ok);
  EXPECT_TRUE(staging.value.is_array());

  Outcome stop = call("stop_import", nullptr);
  EXPECT_FALSE(stop.ok);
  EXPECT_EQ(stop.error, "Не удалось получить состояние импорта.");
}

TEST_F(AppCommands, ArchiveCommandsTakeOnlyArchivesInTheAllowedPlaces) {
  nolika_test::TempFolder folder;
  // The system's temporary folder may itself lie behind a link. Resolving it first makes the paths
  // below comparable with the canonical ones that the places record.
  const std::filesystem::path root = std::filesystem::canonical(folder.path());
  const std::filesystem::path home = root / "home", outside = root / "elsewhere";
  std::filesystem::create_directories(home / "Сорвена");
  std::filesystem::create_directories(outside);
  // A link in the home folder that leads out of it does not make its target a home archive.
  std::filesystem::create_directory_symlink(outside, home / "link");
  // A second table with narrower places: only the home folder and whatever `chosen` holds.
  CommandTable table(loops_.executors());
  auto chosen = std::make_shared<ChosenFolders>();
  register_app_commands(table, ops_, [](const std::string&, const Json&) {}, ArchivePlaces({home}, chosen));
  auto run = [&](const std::string& command, const std::string& archive) {
    // One object carries the keys of all five commands under test; each reads its own and ignores
    // the rest.
    Json args{{"archivePath", archive}, {"adoptUntracked", false}, {"sessionId", 1}, {"dryRun", true},
              {"path", archive + "/IMG.jpg"}};
    Outcome result;
    table.dispatch(command, args, [&](Outcome outcome) { result = std::move(outcome); });
    loops_.run_all();
    return result;
  };
  for (const char* command : {"load_history", "verify_archive", "undo_import", "clear_staging", "file_info"}) {
    SCOPED_TRACE(command);
    // The third path starts with the home folder as text, yet its two ".." steps lead to
    // root/elsewhere. A comparison of the written paths would admit it, and would admit the link
    // too.
    for (const std::filesystem::path& refused : {outside, home / "link", home / "Сорвена/../../elsewhere",
                                                 std::filesystem::path("/etc")}) {
      Outcome outcome = run(command, refused.string());
      EXPECT_FALSE(outcome.ok) << refused;
      EXPECT_NE(outcome.error.find("архив может находиться только"), std::string::npos) << outcome.error;
    }
    // Holds for each command in turn because the counter is set back to zero at the end of the
    // loop body.
    EXPECT_EQ(runs_, 0);
    // The same folder is admitted five times, once for each command, and must still appear only
    // once in the list checked after the loop.
    Outcome admitted = run(command, (home / "Сорвена").string());
    EXPECT_TRUE(admitted.ok) << admitted.error;
    runs_ = 0;
  }
  // Each archive taken is a chosen folder now, in canonical form; the refused ones are not.
  EXPECT_EQ(chosen->list(), std::vector<std::filesystem::path>{home / "Сорвена"});

  // A folder the user chose (in the folder dialog) is a place for an archive too.
  chosen->add(outside);
  // The places share `chosen` with the test, so a folder added after registration counts at once.
  // The archive folder itself was never created: lying inside a chosen folder is enough.
  EXPECT_TRUE(run("load_history", (outside / "Архив").string()).ok);
}

TEST_F(AppCommands, StagingIsClearedAndFileInfoReadOnThePool) {
  Outcome cleared;
  // Both commands are dispatched before anything is drained, so the two jobs wait in the pool
  // together.
  table_.dispatch("clear_staging", Json{{"archivePath", "/архив"}}, [&](Outcome o) { cleared = std::move(o); });
  Outcome info;
  table_.dispatch("file_info", Json{{"archivePath", "/архив"}, {"path", "/архив/2024/IMG.jpg"}},
                  [&](Outcome o) { info = std::move(o); });
  EXPECT_EQ(runs_, 0);  // both wait for the backend: never on the main thread
  EXPECT_EQ(loops_.pool.size(), 2u);
  loops_.run_all();
  EXPECT_EQ(cleared.value, Json("Временные файлы удалены: /архив"));
  EXPECT_EQ(info.value, Json("{\"archive\":\"/архив\",\"path\":\"/архив/2024/IMG.jpg\"}\n"));  // unparsed
}

TEST_F(AppCommands, TheSourceCheckAnswersNullOrTheReason) {
  nolika_test::TempFolder dir;
  std::filesystem::create_directories(dir / "Фото");
  std::filesystem::create_directories(dir / "Архив/2024");
  const std::string archive = (dir / "Архив").string();
  auto check = [&](const std::string& path) {
    return call("check_source_folder", Json{{"path", path}, {"archivePath", archive}});
  };
  // The folder lies beside the archive, not in it, so there is no reason to report.
  EXPECT_EQ(check((dir / "Фото").string()).value, Json(nullptr));
  // A folder within the archive would be imported into itself; the answer names it by its full
  // path.
  EXPECT_EQ(check((dir / "Архив/2024").string()).value,
            Json("Папка источника находится внутри архива: " + (dir / "Архив/2024").string()));
  EXPECT_EQ(check("Фото").value, Json("Укажите полный путь к папке, от корня «/»: Фото"));  // an answer, not a refusal
}

TEST_F(AppCommands, UnknownCommandsAreRejectedByName) {
  // Differs from a registered name only in its capitals, so this also shows that names are matched
  // exactly.
  Outcome outcome = call("App_Environment", Json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("App_Environment"), std::string::npos);
  EXPECT_EQ(runs_, 0);
}

// Follows a single pool job step by step, running each queue by hand to see what happens between
// the work and the reply.
TEST(CommandTable, PoolJobsRunOffTheMainThreadAndReplyOnIt) {
  Loops loops;
  CommandTable table(loops.executors());
  std::vector<std::string> trace;
  table.add_pool("slow", [&](const Arguments& args) {
    // Read in the argument step, so a missing path is reported by dispatch itself. The job gets a
    // copy, as `args` is only lent to this function.
    std::string path = args.text("path");
    return value_job([&, path] {
      trace.push_back("work " + path);
      return Json(path);
    });
  });
  Outcome result;
  table.dispatch("slow", Json{{"path", "/x"}}, [&](Outcome outcome) {
    trace.push_back("reply");
    result = outcome;
  });
  EXPECT_TRUE(trace.empty());  // nothing ran on the dispatching thread
  ASSERT_EQ(loops.pool.size(), 1u);
  // Run in place and removed afterwards. The task adds its reply to the other queue, so this one
  // does not change under it.
  loops.pool.front()();
  loops.pool.pop_front();
  EXPECT_EQ(trace, std::vector<std::string>{"work /x"});  // the reply waits for the main thread
  ASSERT_EQ(loops.main.size(), 1u);
  loops.main.front()();
  loops.main.pop_front();
  EXPECT_EQ(trace, (std::vector<std::string>{"work /x", "reply"}));
  EXPECT_EQ(result.value, Json("/x"));

  trace.clear();
  // Without "path" the argument step throws, and the reply is called before dispatch returns.
  table.dispatch("slow", Json::object(), [&](Outcome outcome) { trace.push_back(outcome.error); });
  EXPECT_EQ(trace.size(), 1u);  // rejected at once, nothing queued
  EXPECT_TRUE(loops.main.empty() && loops.pool.empty());
}

}  // namespace
}  // namespace sorvena
