#include "native/process/import_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "native/process/active_import.h"
#include "native/process/backend_test_support.h"
#include "plimber/runner/child_process.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using nolika_test::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// runner/goes-silent as the backend: prints these lines, then waits until it is stopped.
const std::string kWaitsForStop = "строка 1\\nстрока 2\\nREADY\\n";

// Collects the events of runs; shared with the sink, which may outlive a failed test.
class Recorder {
 public:
  EventSink sink() {
    // The sink holds its own share of the state, so a worker that reports after the Recorder is
    // gone still writes to live memory.
    return [self = state_](const std::string& event, const Json& payload) {
      std::lock_guard lock(self->mutex);
      self->events.emplace_back(event, payload);
      self->changed.notify_all();
    };
  }

  // Waits (generously; only a hung run takes this long) until pred holds for the events.
  bool wait_until(const std::function<bool(const std::vector<std::pair<std::string, Json>>&)>& pred) {
    std::unique_lock lock(state_->mutex);
    // The predicate is checked before the first wait as well, so events that arrived earlier are
    // not missed. The result is false if 60 seconds pass without a match.
    return state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return pred(state_->events); });
  }
  // The count covers every run that used this recorder: a test that starts two runs with it passes
  // 2 to wait for the second finish.
  bool wait_finished(size_t count = 1) {
    return wait_until([count](const auto& events) {
      size_t n = 0;
      // The comparison adds 1 for a finish event and 0 for any other.
      for (const auto& [event, payload] : events) n += event == "import-finished";
      return n >= count;
    });
  }
  bool wait_line(const std::string& line) {
    return wait_until([&](const auto& events) {
      for (const auto& [event, payload] : events) {
        if (event == "import-log" && payload["line"] == line) return true;
      }
      return false;
    });
  }

  // Returns a copy made under the lock, so finished() and log() can walk it while workers go on
  // adding events.
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  std::vector<Json> finished() {
    std::vector<Json> results;
    for (const auto& [event, payload] : events()) {
      if (event == "import-finished") results.push_back(payload.at("result"));
    }
    return results;
  }
  // "stream: line" for every log event, in order.
  std::vector<std::string> log() {
    std::vector<std::string> lines;
    for (const auto& [event, payload] : events()) {
      if (event == "import-log")
        lines.push_back(payload["stream"].get<std::string>() + ": " + payload["line"].get<std::string>());
    }
    return lines;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Json>> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A delivered application whose packaged backend is the given stand-in, with a folder import
// request whose source is a scratch folder of its own.
struct FakeApp : testing::StandInApp {
  // Tests change single fields of this request before the start; the constructor fills in a valid
  // folder import without optional flags.
  ImportRequest request;

  explicit FakeApp(const std::string& script, const std::string& argument = {})
      : StandInApp(script, argument) {
    fs::create_directories(dir / "scratch");
    request.source_mode = "folder";
    request.source_path = (dir / "scratch").string();
    // Only a path is given here; the archive folder itself is not created by this constructor.
    request.archive_path = (dir / "archive").string();
    request.media_filter = "all";
  }
  fs::path scratch() const { return dir / "scratch"; }
};

class ImportControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A run left behind would make every later test see "Импорт уже запущен.".
    if (import_registered()) {
      stop_import();
      // At most 6000 waits of 10 ms, about a minute, for the worker to give up the registration,
      // because stop_import returns before the run has ended.
      for (int i = 0; i < 6000 && import_registered(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// Returns a null Json when no finish arrived, so the caller's checks fail on the missing values
// instead of reading past an empty list.
Json run_to_end(FakeApp& app, Recorder& recorder) {
  start_import(app.request, recorder.sink(), app.settings);
  EXPECT_TRUE(recorder.wait_finished());
  auto results = recorder.finished();
  return results.empty() ? Json() : results.front();
}

// Each case sets flags its mode ignores as well: a folder import drops the full check and a device
// import drops the move. The spaces in " P " show that paths pass through without trimming.
TEST(ImportArgumentsTest, FollowTheSourceModeTable) {
  struct Case {
    std::string mode;
    bool move, convert, full;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"folder",
       true,
       true,
       true,
       {"import", "--source", " P ", "--dest", "A", "--media", "M", "--move", "--conversion", "heic_jpeg"}},
      {"folder", false, false, true, {"import", "--source", " P ", "--dest", "A", "--media", "M"}},
      {"android", true, false, true, {"android-import", "--dest", "A", "--media", "M", "--full-check"}},
      {"iphone",
       true,
       true,
       true,
       {"iphone-import", "--dest", "A", "--media", "M", "--conversion", "heic_jpeg", "--full-check"}},
      {"iphone", false, false, false, {"iphone-import", "--dest", "A", "--media", "M"}},
  };
  for (const auto& c : cases) {
    // Fields are filled in declaration order; backup_path is left empty, so no case expects a
    // --backup argument.
    ImportRequest request{c.mode, " P ", "A", "M", c.move, c.convert, c.full};
    auto args = import_arguments(request);
    ASSERT_TRUE(args) << c.mode;
    EXPECT_EQ(*args, c.expected) << c.mode;
  }
  // Modes are compared exactly, so a capital letter or a trailing space already makes one unknown.
  for (const char* mode : {"camera", "Folder", "", "iphone "}) {
    EXPECT_FALSE(import_arguments(ImportRequest{mode, "", "A", "M"})) << mode;
  }
}

TEST_F(ImportControlTest, BackendGetsArgumentsRootAndUtf8Environment) {
  FakeApp app("process/print_args.sh");
  // Spaces inside and at both ends would be lost or would split the argument if a shell or a trim
  // came between the request and the backend.
  app.request.archive_path = " архив с пробелами ";
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  std::string root = app.dir.path().string();
  // The script's report is compared whole, so an extra, missing or reordered argument fails the
  // test, as does a wrong working folder, root or locale.
  EXPECT_EQ(result["stdout"], "arg=import\narg=--source\narg=" + app.scratch().string() +
                                  "\narg=--dest\narg= архив с пробелами \narg=--media\narg=all\ncwd=" + root +
                                  "\nroot=" + root + "\nlc_all=C.UTF-8");
  EXPECT_EQ(result["success"], true);
}

TEST_F(ImportControlTest, LineEndsAreRemovedAndTheLastLineKept) {
  FakeApp app("process/line_ends.sh");
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  // The empty middle line must arrive as an event of its own and not be skipped as blank.
  EXPECT_THAT(recorder.log(), ElementsAre("stdout: первая строка", "stdout: ", "stdout: последняя"));
  // Comparing the dumps also fixes the order of the keys, since ordered_json writes them as
  // inserted. The joined stdout has line ends between the lines but none after the last.
  EXPECT_EQ(result.dump(), Json({{"success", true},
                                 {"code", 0},
                                 {"stdout", "первая строка\n\nпоследняя"},
                                 {"stderr", ""},
                                 {"stopped", false}})
                               .dump());
  // The finish comes after every line.
  EXPECT_EQ(recorder.events().back().first, "import-finished");
}

TEST_F(ImportControlTest, InvalidUtf8BecomesReplacementCharacters) {
  FakeApp app("process/invalid_utf8.sh");
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  // Bytes that are not valid UTF-8 must be replaced without losing the valid text around them, on
  // both streams.
  EXPECT_EQ(result["stdout"], "до \uFFFD\uFFFD после");
  EXPECT_EQ(result["stderr"], "ошибка \uFFFD");
}

// A failed run that nobody stopped keeps its real exit code and leaves "stopped" false, which
// separates it from a run ended by the user.
TEST_F(ImportControlTest, ExitStatusTwoIsReportedWithTheErrorLines) {
  FakeApp app("process/exit_two.sh");
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["code"], 2);
  EXPECT_EQ(result["stopped"], false);
  EXPECT_EQ(result["stdout"], "вывод");
  // Never the usage text as the failure: the Russian sentence, the backend's words as the detail.
  EXPECT_EQ(result["stderr"], "Неверные параметры запуска импорта.");
  EXPECT_EQ(result["detail"],
            "usage: sorvena [-h]\nsorvena: error: the following arguments are required: --dest");
}

TEST_F(ImportControlTest, StopEndsTheRunAndKeepsTheLinesRead) {
  FakeApp app("runner/goes-silent", kWaitsForStop);
  Recorder recorder;
  start_import(app.request, recorder.sink(), app.settings);
  // READY is the last line printed, so once it is here the two lines before it have been recorded
  // too, and the expected stdout below is fixed.
  ASSERT_TRUE(recorder.wait_line("READY"));
  stop_import();
  stop_import();  // a second stop during the same run changes nothing
  ASSERT_TRUE(recorder.wait_finished());
  Json result = recorder.finished().at(0);
  // A stopped run reports a null code, and its stderr is the fixed sentence for the user.
  EXPECT_EQ(result.dump(), Json({{"success", false},
                                 {"code", nullptr},
                                 {"stdout", "строка 1\nстрока 2\nREADY"},
                                 {"stderr", "Импорт остановлен пользователем."},
                                 {"stopped", true}})
                               .dump());

  // The next run is accepted at once, and the stopped run never reports again.
  FakeApp next("process/line_ends.sh");
  start_import(next.request, recorder.sink(), next.settings);
  // The same recorder serves both runs, so the second finish is the one to wait for. Exactly two
  // results then show that the stopped run had not reported twice by that time.
  ASSERT_TRUE(recorder.wait_finished(2));
  auto results = recorder.finished();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["success"], true);
}

TEST_F(ImportControlTest, StopWhileNothingRunsDoesNothing) {
  // Guards the premise: with a run left over from elsewhere, the stop below would act on it and
  // prove nothing.
  ASSERT_FALSE(import_registered());
  EXPECT_NO_THROW(stop_import());
  EXPECT_FALSE(import_registered());
}

TEST_F(ImportControlTest, StopReachesAHelperInTheBackendsProcessGroup) {
  FakeApp app("process/helper_in_group.sh");
  Recorder recorder;
  start_import(app.request, recorder.sink(), app.settings);
  // This line has to come first, so that the helper is already running when the stop is sent.
  ASSERT_TRUE(recorder.wait_line("HELPER READY"));
  stop_import();
  ASSERT_TRUE(recorder.wait_finished());
  // The file is read only after the finish event; its content shows that SIGTERM reached the
  // helper and not just the backend itself.
  EXPECT_EQ(nolika_test::read_file(app.scratch() / "helper-signal"), "TERM\n");
  EXPECT_EQ(recorder.finished().at(0)["stopped"], true);
}

// The state letter of /proc/<pid>/stat ('Z' for an exited, uncollected child).
char process_state(const std::string& pid) {
  std::string stat = nolika_test::read_file("/proc/" + pid + "/stat");
  // The program name in parentheses may itself contain spaces or a ')', so the search runs from
  // the end. In "42 (sh) Z 1" the last ')' is at index 6 and the state letter two further, at 8.
  auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Covers a backend that exits while a program it started still holds its standard output: the end
// of the output, not the exit of the backend, decides when the run is over.
TEST_F(ImportControlTest, AProgramHoldingThePipeKeepsTheRunOpen) {
  FakeApp app("process/grandchild.sh");
  Recorder recorder;
  start_import(app.request, recorder.sink(), app.settings);
  ASSERT_TRUE(recorder.wait_line("backend done"));
  std::string pid;
  for (const auto& line : recorder.log()) {
    // "stdout: pid " is 12 characters long, so "stdout: pid 4242" leaves "4242".
    if (line.rfind("stdout: pid ", 0) == 0) pid = line.substr(12);
  }
  ASSERT_FALSE(pid.empty());
  // The backend has exited...
  for (int i = 0; i < 6000 && process_state(pid) != 'Z'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // State Z means the backend has exited but has not been collected, so its pid cannot have passed
  // to another process meanwhile.
  ASSERT_EQ(process_state(pid), 'Z');
  // ...but its leftover program still holds the output pipe, so the run goes on.
  EXPECT_TRUE(recorder.finished().empty());
  EXPECT_TRUE(import_registered());
  // The leftover program goes on once this file appears, and its late line must still be part of
  // the result below.
  nolika_test::write_file(app.scratch() / "release", "");
  ASSERT_TRUE(recorder.wait_finished());
  Json result = recorder.finished().at(0);
  EXPECT_EQ(result["stdout"], "pid " + pid + "\nbackend done\nпоздняя строка");
  EXPECT_EQ(result["success"], true);
}

TEST_F(ImportControlTest, SecondStartWhileOneRunsIsRefusedInItsOwnResult) {
  FakeApp first("runner/goes-silent", kWaitsForStop);
  // Each run has its own recorder, so the refusal can be shown to reach the second caller alone.
  Recorder first_events;
  start_import(first.request, first_events.sink(), first.settings);
  ASSERT_TRUE(first_events.wait_line("READY"));

  FakeApp second("process/line_ends.sh");
  Recorder second_events;
  start_import(second.request, second_events.sink(), second.settings);
  ASSERT_TRUE(second_events.wait_finished());
  // No log events means the refused start produced no backend output at all.
  EXPECT_TRUE(second_events.log().empty());
  EXPECT_EQ(second_events.finished().at(0).dump(), Json({{"success", false},
                                                         {"code", nullptr},
                                                         {"stdout", ""},
                                                         {"stderr", "Импорт уже запущен."},
                                                         {"stopped", false}})
                                                       .dump());
  // The first run was not disturbed.
  EXPECT_TRUE(import_registered());
  // Stopping the first run also proves that the refused start did not replace its registration.
  stop_import();
  ASSERT_TRUE(first_events.wait_finished());
  EXPECT_EQ(first_events.finished().at(0)["stopped"], true);
}

TEST_F(ImportControlTest, UnknownSourceModeEndsWithoutStartingTheBackend) {
  FakeApp app("process/print_args.sh");
  app.request.source_mode = "camera";
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  // print_args.sh prints its arguments when it runs, so an empty log shows that it was not
  // started.
  EXPECT_TRUE(recorder.log().empty());
  EXPECT_EQ(result.dump(), Json({{"success", false},
                                 {"code", nullptr},
                                 {"stdout", ""},
                                 {"stderr", "Неизвестный источник импорта."},
                                 {"stopped", false}})
                               .dump());
}

TEST_F(ImportControlTest, FolderFormPackageWithoutItsExecutableFailsToStart) {
  FakeApp app("process/print_args.sh");
  fs::remove(app.dir / "bundled-bin/plimber-backend");
  // A folder now stands where the program should be; executing a folder fails with EACCES, which
  // is error 13 on Linux.
  fs::create_directories(app.dir / "bundled-bin/plimber-backend");
  Recorder recorder;
  Json result = run_to_end(app, recorder);
  EXPECT_THAT(result["stderr"].get<std::string>(), StartsWith("Не удалось запустить backend импорта: "));
  EXPECT_THAT(result["stderr"].get<std::string>(), HasSubstr("(os error 13)"));
  EXPECT_EQ(result["code"], nullptr);
  // A failed start must give up the registration, or the next import would be refused as already
  // running.
  EXPECT_FALSE(import_registered());
}

// This failure is thrown to the caller and not sent as an event, because the root is looked up
// before the worker thread exists.
TEST_F(ImportControlTest, NoProjectRootRejectsTheStartWithoutEvents) {
  TempFolder empty;
  BackendSettings settings;
  settings.executable_path = (empty / "bin/sorvena-desktop").string();
  // Both places that could lead to a project root point into an empty temporary folder, so the
  // lookup cannot fall back on a real one.
  settings.dev_project_root = (empty / "nowhere").string();
  Recorder recorder;
  try {
    start_import(ImportRequest{"folder", "", "", "all"}, recorder.sink(), settings);
    FAIL() << "start_import accepted a tree without a backend";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Не удалось найти backend приложения.");
  }
  EXPECT_TRUE(recorder.events().empty());
}

// The stop signals the backend's own group and nothing wider: a program of this process's group,
// which a group id read as "every process" would reach too, goes on running.
TEST_F(ImportControlTest, StopSignalsOnlyTheBackendsGroup) {
  plimber::ChildProcess bystander(
      {"/bin/sh", "-c", "trap 'exit 0' TERM; echo ready; while :; do sleep 0.05; done"});
  char ready[6] = {};
  // "ready\n" is exactly 6 bytes and is printed after the trap is set, so from here on a SIGTERM
  // would make the bystander exit.
  ASSERT_EQ(::read(bystander.output_fd(), ready, sizeof ready), 6);

  FakeApp app("runner/goes-silent", kWaitsForStop);
  Recorder recorder;
  start_import(app.request, recorder.sink(), app.settings);
  ASSERT_TRUE(recorder.wait_line("READY"));
  stop_import();
  ASSERT_TRUE(recorder.wait_finished());
  EXPECT_EQ(recorder.finished().at(0)["stopped"], true);
  // Had the signal gone beyond the backend's group, the trap would have ended this program.
  EXPECT_TRUE(bystander.running());
}

}  // namespace
}  // namespace sorvena
