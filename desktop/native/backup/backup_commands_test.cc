#include "native/backup/backup_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

// The table's executors, run by hand.
struct Loops {
  std::deque<Task> queued;
  // Both executors push to the same queue, so tasks run in the order they were posted. They hold a
  // pointer to this object, which must stay in place while a table uses them.
  Executors executors() {
    return {[this](Task t) { queued.push_back(std::move(t)); }, [this](Task t) { queued.push_back(std::move(t)); }};
  }
  void run_all() {
    while (!queued.empty()) {
      // The task is taken off the queue before it runs, because it may queue another one; the loop
      // goes on until those have run too.
      Task t = std::move(queued.front());
      queued.pop_front();
      t();
    }
  }
};

class BackupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary folder can itself lie behind a link, so it is resolved first; the paths the
    // tests expect are then spelled like the canonical ones.
    home_ = fs::canonical(temp_.path());
    fs::create_directories(home_ / "Архив");
    fs::create_directories(home_ / "Копия");
    BackupOperations ops;
    ops.update_backup = [this](const std::string& archive, const std::string& backup,
                               const std::function<void(const BackupProgress&)>& on_progress) {
      ran_.push_back("update " + archive + " " + backup);
      // One step is reported from inside the operation, so a successful update yields exactly one
      // event.
      on_progress({3, 8, "Резервная копия: 3/8 файлов, скопировано 1 МБ"});
      return Json{{"complete", true}, {"summary", "Итог"}};
    };
    ops.repair_archive = [this](const std::string& archive, const std::string& from) {
      ran_.push_back("repair " + archive + " " + from);
      return Json{{"complete", true}};
    };
    ops.load_receipt = [this](const std::string& archive, int64_t session) {
      ran_.push_back("receipt " + archive + " " + std::to_string(session));
      return std::string("{\"session\": 1}");
    };
    // Archives (and backups) only below this test's home.
    register_backup_commands(
        table_, ops, [this](const std::string& event, const Json& payload) { events_.push_back(event + " " + payload.dump()); },
        ArchivePlaces({home_}, chosen_));
  }

  Outcome call(const std::string& command, const Json& args) {
    Outcome result;
    // The callback writes to a local variable by reference, which holds only because run_all()
    // empties the queue before this function returns. If no answer came, the caller would get a
    // default Outcome.
    table_.dispatch(command, args, [&](Outcome outcome) { result = std::move(outcome); });
    loops_.run_all();
    return result;
  }

  nolika_test::TempFolder temp_;
  fs::path home_;
  std::shared_ptr<ChosenFolders> chosen_ = std::make_shared<ChosenFolders>();
  // Must stay above table_, whose executors point into it: members are built in this order and
  // destroyed in reverse.
  Loops loops_;
  CommandTable table_{loops_.executors()};
  std::vector<std::string> ran_;
  std::vector<std::string> events_;
};

TEST_F(BackupCommands, AnUpdateRunsOnThePoolWithItsProgressAndTheBackupBecomesAChosenFolder) {
  const std::string archive = (home_ / "Архив").string(), backup = (home_ / "Копия").string();
  const Outcome outcome = call("update_backup", Json{{"archivePath", archive}, {"backupPath", backup}});
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value["summary"], "Итог");
  EXPECT_EQ(ran_, std::vector<std::string>{"update " + archive + " " + backup});
  // Payloads are compared as text, so the order of the keys counts: done, total, line, as the
  // command builds them.
  EXPECT_EQ(events_,
            std::vector<std::string>{R"(backup-progress {"done":3,"total":8,"line":"Резервная копия: 3/8 файлов, скопировано 1 МБ"})"});
  // The test never adds the backup folder itself; admitting the argument is what puts it on the
  // list.
  const auto chosen = chosen_->list();
  EXPECT_NE(std::find(chosen.begin(), chosen.end(), fs::path(backup)), chosen.end()) << "its photos can be shown";
}

TEST_F(BackupCommands, FoldersOutsideTheArchivePlacesAndBadArgumentsAreRefusedBeforeAnythingRuns) {
  const std::string archive = (home_ / "Архив").string();
  struct Case {
    const char* command;
    Json args;
    const char* says;
  };
  // Each row has one bad argument among good ones: a folder outside the home, a blank or relative
  // path, a session number below 1, or no session at all. The last field is a piece of text the
  // error must contain.
  const Case cases[] = {
      {"update_backup", Json{{"archivePath", archive}, {"backupPath", "/etc"}}, "update_backup"},
      {"update_backup", Json{{"archivePath", archive}, {"backupPath", "  "}}, "не выбрана папка (backupPath)"},
      {"update_backup", Json{{"archivePath", archive}, {"backupPath", "Копия"}}, "backupPath"},
      {"repair_archive", Json{{"archivePath", "/etc"}, {"fromPath", archive}}, "repair_archive"},
      {"repair_archive", Json{{"archivePath", archive}, {"fromPath", "флешка"}}, "fromPath"},
      {"load_receipt", Json{{"archivePath", archive}, {"sessionId", 0}}, "номером импорта"},
      {"load_receipt", Json{{"archivePath", archive}}, "sessionId"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(c.says), std::string::npos) << outcome.error;
  }
  EXPECT_TRUE(ran_.empty());
}

TEST_F(BackupCommands, TheFolderCheckSaysWhatToDoWhenTheDriveIsNotThere) {
  const std::string missing = (home_ / "диск").string();
  // This folder was never created, as if its drive were unplugged. The outcome is still ok, with
  // the sentence as its value.
  const Outcome away = call("check_backup_folder", Json{{"path", missing}});
  ASSERT_TRUE(away.ok) << away.error;
  EXPECT_EQ(away.value, "Резервная копия недоступна: " + missing +
                            ". Подключите диск или выключите резервную копию в настройках.");
  const Outcome there = call("check_backup_folder", Json{{"path", (home_ / "Копия").string()}});
  ASSERT_TRUE(there.ok) << there.error;
  EXPECT_TRUE(there.value.is_null());
}

TEST(BackupProgressLine, OnlyTheBackupsOwnLineIsReadIntoNumbers) {
  struct Case {
    const char* line;
    bool read;
    int64_t done, total;
  };
  // 0/0 counts as a valid reading. The third line begins with the same words but lacks the colon
  // of the prefix, and the last has the prefix but no number after it.
  const Case cases[] = {
      {"Резервная копия: 12/40 файлов, скопировано 3.1 МБ", true, 12, 40},
      {"Резервная копия: 0/0 файлов, скопировано 0 Б", true, 0, 0},
      {"Резервная копия /media/диск не получила файлы: 3", false, 0, 0},
      {"Проверяю архив: 1/2 файлов", false, 0, 0},
      {"Резервная копия: x/40", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    BackupProgress progress;
    EXPECT_EQ(read_backup_progress(c.line, progress), c.read);
    // For a refused line the test leaves open what progress holds.
    if (c.read) {
      EXPECT_EQ(progress.done, c.done);
      EXPECT_EQ(progress.total, c.total);
    }
  }
}

}  // namespace
}  // namespace sorvena
