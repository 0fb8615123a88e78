/*
 * Starts real child processes, mostly small helper programs and /bin/sh scripts, and checks what
 * the runner gives back: output text, exit code, the lines passed to the callback and the
 * exceptions thrown. StreamingTest is parameterised over Runner and run_with picks the polling or
 * the threaded function, so both have to meet the same expectations. Tests about killed or
 * leftover processes let the shell write a process id into a TempFolder and probe that id with
 * kill once the run has returned. The last tests need no child: they check the idle comparison,
 * the creation flags and the message texts.
 */
#include "plimber/runner/command_runner.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "plimber/runner/child_process.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// NOLIKA_TEST_HELPERS_DIR has to be defined by the build; without it this file does not compile.
std::string helper(const std::string& name) {
  return std::string(NOLIKA_TEST_HELPERS_DIR) + "/runner/" + name;
}

// std::getline gives no extra entry after a final LF: "a\nb\n" yields two lines and an empty text
// none. The line count in the ticks test relies on this.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- run_text_command ----

TEST(RunTextCommand, CollectsOutputWithStandardErrorAndExitCode) {
  // The shell writes the two lines one after the other, so the expected text also fixes that the
  // merged streams keep their order.
  auto result = run_text_command({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.output, "out\nerr\n");
  EXPECT_THAT(result.command, ElementsAre("/bin/sh", "-c", "echo out; echo err >&2; exit 3"));
}

TEST(RunTextCommand, ArgumentsReachTheProgramUnquoted) {
  // printf repeats its format for each argument, so every bar marks where one argument ended: "a
  // b" arrives as one, and $HOME, * and the quotes arrive as written.
  auto result = run_text_command({"/usr/bin/printf", "%s|", "a b", "$HOME", "*", "'q'"});
  EXPECT_EQ(result.output, "a b|$HOME|*|'q'|");
}

TEST(RunTextCommand, NormalisesLineEndsAndKeepsTheLastUnterminatedLine) {
  // The blanks and the tab before a line end survive in the collected output; the line ends alone
  // are rewritten, and the last text gets no LF it did not have.
  EXPECT_EQ(run_text_command({helper("line-ends")}).output, "lf\ncrlf\ncr\nspaced \t \nsplit\nafter\n");
  EXPECT_EQ(run_text_command({helper("no-final-newline")}).output, "first\nlast");
}

TEST(RunTextCommand, ReplacesInvalidUtf8) {
  EXPECT_EQ(run_text_command({helper("invalid-utf8")}).output, "bad \xEF\xBF\xBD byte\nПривет\n");
}

TEST(RunTextCommand, RunsInTheGivenFolder) {
  TempFolder dir;
  auto result = run_text_command({"/bin/pwd"}, {.cwd = dir.path().string()});
  // canonical resolves symbolic links in the temporary folder's path, to match the physical path
  // that pwd prints.
  EXPECT_EQ(result.output, fs::canonical(dir.path()).string() + "\n");
}

TEST(RunTextCommand, GivenEnvironmentReplacesTheInheritedOne) {
  ::setenv("RUNNER_TEST_INHERITED", "yes", 1);
  // The exact comparison proves replacement rather than merging: a single inherited variable would
  // add a line. The second run, without env, shows that the same variable is otherwise passed on.
  auto result =
      run_text_command({"/usr/bin/env"}, {.env = std::map<std::string, std::string>{{"ONLY", "this"}}});
  EXPECT_EQ(result.output, "ONLY=this\n");
  EXPECT_THAT(run_text_command({"/usr/bin/env"}).output, HasSubstr("RUNNER_TEST_INHERITED=yes\n"));
}

TEST(RunTextCommand, FindsABareNameOnThePathOfTheGivenEnvironment) {
  TempFolder dir;
  const fs::path tool = dir.path() / "stand-in-tool";
  std::ofstream(tool) << "#!/bin/sh\necho stand-in \"$@\"\n";
  // A file written through ofstream has no execute permission, so without this line the tool would
  // be skipped just like the one in the other folder.
  fs::permissions(tool, fs::perms::owner_all);
  // Not executable: skipped in favour of a later PATH entry.
  TempFolder other;
  std::ofstream(other.path() / "stand-in-tool") << "#!/bin/sh\necho wrong\n";

  std::map<std::string, std::string> env{{"PATH", other.path().string() + ":" + dir.path().string()}};
  // PATH is the one variable given, and the script needs no more: its interpreter is named by a
  // full path and echo is built into the shell.
  EXPECT_EQ(run_text_command({"stand-in-tool", "x"}, {.env = env}).output, "stand-in x\n");
  // The process's own PATH does not have it.
  EXPECT_THROW(run_text_command({"stand-in-tool"}), CommandStartError);
  // An empty PATH entry does not mean the working folder.
  EXPECT_THROW(
      run_text_command({"stand-in-tool"}, {.cwd = dir.path().string(),
                                           .env = std::map<std::string, std::string>{{"PATH", ":"}}}),
      CommandStartError);
  // No PATH at all: the system's default search path.
  EXPECT_EQ(run_text_command({"printf", "found"}, {.env = std::map<std::string, std::string>{}}).output,
            "found");
}

TEST(RunTextCommand, FailsToStartWithTheProgramNamed) {
  struct Case {
    Command command;
    TextCommandOptions options;
  };
  TempFolder dir;
  std::ofstream(dir.path() / "not-executable") << "#!/bin/sh\n";
  // The last case has a program that exists and a folder that does not; the message must name the
  // program there too, not just the folder.
  const std::vector<Case> cases = {
      {{"/nonexistent/program"}, {}},
      {{"no-such-program-anywhere"}, {}},
      {{(dir.path() / "not-executable").string()}, {}},
      {{"/bin/true"}, {.cwd = "/nonexistent/folder"}},
  };
  for (const auto& c : cases) {
    try {
      run_text_command(c.command, c.options);
      // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL would
      // leave the test here.
      ADD_FAILURE() << c.command[0] << " started";
    } catch (const CommandStartError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.command[0]));
      EXPECT_THAT(e.what(), HasSubstr("(os error "));
    }
  }
}

TEST(RunTextCommand, KillsAChildPastItsTimeLimit) {
  TempFolder dir;
  const fs::path pid_file = dir.path() / "pid";
  try {
    // $$ is the shell's own process id and exec puts sleep in the shell's place under the same id,
    // so the file names the very process the time limit has to kill.
    run_text_command({"/bin/sh", "-c", "echo $$ > " + pid_file.string() + "; echo partial; exec sleep 60"},
                     {.timeout_seconds = 1});
    FAIL() << "no time-out";
  } catch (const CommandTimeout& e) {
    EXPECT_THAT(e.what(), HasSubstr("1 с"));
  }
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  // Still 0 when the file is missing or empty; the probe below would then address this test's own
  // process group instead of the child.
  ASSERT_GT(pid, 0);
  // Killed and reaped: the process no longer exists.
  EXPECT_EQ(::kill(pid, 0), -1);
  // A killed child that nobody has waited for remains as a zombie and still answers the probe, so
  // ESRCH shows that it was reaped as well.
  EXPECT_EQ(errno, ESRCH);
}

TEST(RunTextCommand, TimeLimitDoesNotCutAFastChild) {
  auto result = run_text_command({"/bin/echo", "done"}, {.timeout_seconds = 5});
  EXPECT_EQ(result.output, "done\n");
}

// A process the child leaves behind keeps the write end of the pipe; the run ends with the child.
TEST(RunTextCommand, ABackgroundProcessHoldingThePipeDoesNotKeepTheRunOpen) {
  // Once without a time limit and once with 30 s, half as long as the sleep: a run that waited for
  // the pipe to close would end in CommandTimeout the second time, and the first time would return
  // after the sleep was gone.
  for (std::optional<int> limit : {std::optional<int>(), std::optional<int>(30)}) {
    TempFolder dir;
    const fs::path pid_file = dir.path() / "pid";
    auto result = run_text_command(
        {"/bin/sh", "-c", "echo first; sleep 60 & echo $! > " + pid_file.string() + "; echo last; exit 4"},
        {.timeout_seconds = limit});
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    // This must stop the test when no id was read: kill with process id 0 signals the caller's
    // whole process group, so the SIGKILL below would end the test program itself.
    ASSERT_GT(pid, 0);
    // Still alive, so the run came back while it held the pipe.
    EXPECT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(result.exit_code, 4);
    EXPECT_EQ(result.output, "first\nlast\n");
  }
}

TEST(RunTextCommand, CanDiscardStandardError) {
  auto result =
      run_text_command({"/bin/sh", "-c", "echo out; echo err >&2"}, {.error_stream = ErrorStream::discarded});
  EXPECT_EQ(result.output, "out\n");
}

TEST(RunTextCommand, ReportsASignalAsItsNegativeNumber) {
  // The shell signals itself, so the direct child dies by the signal. A shell that merely ran a
  // killed program would exit normally with 128 plus the signal number, for example 143 instead of
  // -15.
  EXPECT_EQ(run_text_command({"/bin/sh", "-c", "kill -TERM $$"}).exit_code, -15);
  EXPECT_EQ(run_text_command({"/bin/sh", "-c", "kill -KILL $$"}).exit_code, -9);
}

// ---- what a child inherits ----

TEST(ChildProcess, NoDescriptorOfTheBackendLeaksIntoTheChild) {
  // A descriptor opened without close-on-exec, as a careless library would.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // dup2 leaves close-on-exec unset on the copy, so 57 passes into the child unless the runner
  // prevents it. The number is high enough not to be confused with descriptors a small program
  // opens itself.
  int high = ::dup2(leaky, 57);
  ::close(leaky);
  ASSERT_EQ(high, 57);
  // "ls" opens /proc/self/fd itself, so one descriptor beyond 0-2 is its own.
  auto result = run_text_command({"/bin/ls", "/proc/self/fd"});
  ::close(high);
  std::set<int> fds;
  // ls prints one name per line when its output is not a terminal, and the names in this folder
  // are descriptor numbers, so each line can be parsed.
  for (const auto& line : split_lines(result.output)) fds.insert(std::stoi(line));
  EXPECT_TRUE(fds.count(0) && fds.count(1) && fds.count(2));
  EXPECT_FALSE(fds.count(57));
  // The three standard descriptors and the one ls holds on the folder make four; a fifth would be
  // another leak, whatever its number.
  EXPECT_LE(fds.size(), 4u) << result.output;
}

TEST(ChildProcess, ChildGetsTheDefaultSigpipeEvenWhenTheBackendIgnoresIt) {
  // An ignored signal stays ignored across exec, while a handler is reset, so this setting would
  // reach the child unless the runner restores the default.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  auto result = run_text_command({"/bin/grep", "^SigIgn:", "/proc/self/status"});
  ::signal(SIGPIPE, previous);
  ASSERT_THAT(result.output, HasSubstr("SigIgn:"));
  // The value is a hexadecimal mask in which signal n has bit n - 1: SIGPIPE is 13, so bit 12
  // (0x1000) must be clear. stoull skips the tab after the colon.
  unsigned long long mask = std::stoull(result.output.substr(result.output.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << result.output;
}

// ---- stop_process ----

// Reads the child's output until a line "ready" has come.
void wait_until_ready(ChildProcess& child) {
  // Text is gathered over several reads, as "ready" and its line end may arrive in pieces.
  std::string seen;
  char buffer[256];
  while (seen.find("ready\n") == std::string::npos) {
    ssize_t n = ::read(child.output_fd(), buffer, sizeof buffer);
    // A result of 0 means the child's output ended before the line came. ASSERT leaves just this
    // function, so the calling test still goes on to stop the child.
    ASSERT_GT(n, 0);
    seen.append(buffer, static_cast<size_t>(n));
  }
}

TEST(StopProcess, TerminatesAnOrdinaryChild) {
  ChildProcess child({helper("goes-silent"), "ready\\n"});
  wait_until_ready(child);
  stop_process(child);
  // -15 shows that the terminate request was enough; a kill would read -9.
  EXPECT_EQ(child.exit_code(), -15);
}

// The grace period: a child that needs two seconds after the terminate request ends by itself.
TEST(StopProcess, GivesTheChildTimeToEndByItself) {
  ChildProcess child({helper("slow-to-stop")});
  // Without this wait the terminate request could arrive before the helper is ready to handle it,
  // and the child would end with -15.
  wait_until_ready(child);
  stop_process(child);
  // 5 is the helper's own exit status, so neither signal ended it: the kill was held back for the
  // two seconds it needed.
  EXPECT_EQ(child.exit_code(), 5);
}

TEST(StopProcess, KillsAChildThatIgnoresTerminate) {
  ChildProcess child({helper("ignores-term")});
  wait_until_ready(child);
  stop_process(child);
  EXPECT_EQ(child.exit_code(), -9);
}

// ---- run_streaming_command and its threaded variant ----

enum class Runner { polling, threaded };

CommandResult run_with(Runner runner, const Command& command, const StreamingCommandOptions& options) {
  return runner == Runner::threaded ? run_streaming_command_threaded(command, options)
                                    : run_streaming_command(command, options);
}

// Each test runs once per Runner value, read through GetParam(). gtest builds a new object for
// each run, so lines_ starts empty.
class StreamingTest : public ::testing::TestWithParam<Runner> {
 protected:
  StreamingCommandOptions options_with_log() {
    StreamingCommandOptions options;
    options.os = Os::linux;
    // The callback captures `this` and fills lines_, so the options must not outlive the test
    // object.
    options.progress = [this](const std::string& line) { lines_.push_back(line); };
    return options;
  }
  std::vector<std::string> lines_;
};

TEST_P(StreamingTest, ChildThatPrintsNothing) {
  bool called = false;
  StreamingCommandOptions options;
  options.os = Os::linux;
  options.progress = [&](const std::string&) { called = true; };
  auto result = run_with(GetParam(), {helper("prints-nothing")}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(called);
}

TEST_P(StreamingTest, HandsOverEveryKindOfLineTrimmedAndCollectsThemWithLf) {
  auto result = run_with(GetParam(), {helper("line-ends")}, options_with_log());
  // The callback gets "spaced" while the collected output keeps "spaced \t ": trimming applies to
  // what is handed over, not to what is stored.
  EXPECT_THAT(lines_, ElementsAre("lf", "crlf", "cr", "spaced", "split", "after"));
  EXPECT_EQ(result.output, "lf\ncrlf\ncr\nspaced \t \nsplit\nafter\n");
}

TEST_P(StreamingTest, DeliversTheLastLineWithoutLineEndAtTheEnd) {
  auto result = run_with(GetParam(), {helper("no-final-newline")}, options_with_log());
  EXPECT_THAT(lines_, ElementsAre("first", "last"));
  EXPECT_EQ(result.output, "first\nlast");
}

TEST_P(StreamingTest, ReplacesInvalidUtf8WithoutBreakingASplitCharacter) {
  auto result = run_with(GetParam(), {helper("invalid-utf8")}, options_with_log());
  EXPECT_THAT(lines_, ElementsAre("bad \xEF\xBF\xBD byte", "Привет"));
  EXPECT_EQ(result.exit_code, 0);
}

TEST_P(StreamingTest, ReportsTheExitCodeWithoutJudgingIt) {
  auto result = run_with(GetParam(), {"/bin/sh", "-c", "echo failing; exit 7"}, options_with_log());
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.output, "failing\n");
}

// The flag is raised from the callback while the child sleeps on: a line that only arrived at the
// child's end could never lead to a cancel, so these also show that lines come while it runs.
TEST_P(StreamingTest, CancelWhileTheChildIsSilentStopsIt) {
  // The helper gets a backslash and a letter and turns them into the line end itself. The second
  // text ends with a lone CR, which must complete the line at once, as no further byte follows to
  // settle whether an LF belongs to it.
  for (const char* first : {"started\\n", "progress 10%\\r"}) {
    std::atomic<bool> cancel{false};
    StreamingCommandOptions options;
    options.os = Os::linux;
    options.cancel_event = &cancel;
    options.progress = [&](const std::string&) { cancel = true; };
    try {
      run_with(GetParam(), {helper("goes-silent"), first}, options);
      ADD_FAILURE() << "not cancelled";
    } catch (const ImportCancelled& e) {
      EXPECT_STREQ(e.what(), "Импорт остановлен пользователем.");
    }
  }
}

TEST_P(StreamingTest, CancelAlsoEndsAChildThatIgnoresTerminate) {
  TempFolder dir;
  const fs::path pid_file = dir.path() / "pid";
  std::atomic<bool> cancel{false};
  StreamingCommandOptions options;
  options.os = Os::linux;
  options.cancel_event = &cancel;
  options.progress = [&](const std::string& line) {
    // Cancelling waits for this line, so that the helper already ignores the terminate request and
    // the run has to go as far as the kill.
    if (line == "ready") cancel = true;
  };
  EXPECT_THROW(
      run_with(GetParam(),
               {"/bin/sh", "-c", "echo $$ > " + pid_file.string() + "; exec " + helper("ignores-term")},
               options),
      ImportCancelled);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // exec kept the shell's process id, so this probes the helper itself: the exception came out
  // only after the child was gone.
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_P(StreamingTest, AFlagRaisedBeforeTheStartStopsAtOnce) {
  std::atomic<bool> cancel{true};
  StreamingCommandOptions options;
  options.os = Os::linux;
  options.cancel_event = &cancel;
  // The empty argument makes the helper print nothing, so the flag has to be noticed without any
  // line or callback to prompt a look at it.
  EXPECT_THROW(run_with(GetParam(), {helper("goes-silent"), ""}, options), ImportCancelled);
}

TEST_P(StreamingTest, FailureInTheCallbackEndsTheChildAndPassesOn) {
  StreamingCommandOptions options;
  options.os = Os::linux;
  options.progress = [](const std::string&) { throw std::runtime_error("callback failed"); };
  // The exception must surface from the run call. Left to escape from a reader thread, it would
  // end the whole test program.
  EXPECT_THROW(run_with(GetParam(), {helper("goes-silent"), "x\\n"}, options), std::runtime_error);
}

// Neither runner waits for a process the child left behind holding the pipe, nor stops the ended
// child for the silence that follows (the idle limit would otherwise run out first).
TEST_P(StreamingTest, ABackgroundProcessHoldingThePipeDoesNotKeepTheRunOpen) {
  TempFolder dir;
  const fs::path pid_file = dir.path() / "pid";
  auto options = options_with_log();
  options.idle_timeout_seconds = 1;
  // printf leaves "last" without a line end, and the sleep keeps the pipe from reaching its end,
  // so the run must hand over the unfinished line on the strength of the child's exit alone.
  auto result = run_with(
      GetParam(),
      {"/bin/sh", "-c", "echo first; sleep 60 & echo $! > " + pid_file.string() + "; printf last"}, options);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // Still alive, so the run came back while it held the pipe.
  EXPECT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "first\nlast");
  EXPECT_THAT(lines_, ElementsAre("first", "last"));
}

TEST_P(StreamingTest, ProgramThatCannotStart) {
  EXPECT_THROW(run_with(GetParam(), {"/nonexistent/helper"}, {}), CommandStartError);
}

// The last argument names the runs, so a failure reads .../Polling or .../Threaded instead of
// .../0 or .../1.
INSTANTIATE_TEST_SUITE_P(Runners, StreamingTest, ::testing::Values(Runner::polling, Runner::threaded),
                         [](const auto& test_case) {
                           return std::string(test_case.param == Runner::threaded ? "Threaded" : "Polling");
                         });

TEST(IdleLimit, OnlyStrictlyMoreThanTheLimitCounts) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_FALSE(idle_limit_exceeded(seconds(119), 120));
  EXPECT_FALSE(idle_limit_exceeded(seconds(120), 120));
  EXPECT_TRUE(idle_limit_exceeded(seconds(120) + milliseconds(1), 120));
  // A single nanosecond over the limit counts, so the duration must not be cut to seconds or
  // milliseconds before comparing: either would give exactly 120 s and a false result.
  EXPECT_TRUE(idle_limit_exceeded(seconds(120) + std::chrono::nanoseconds(1), 120));
}

TEST(ThreadedStreaming, StopsASilentChildAfterTheIdleLimitAndAppendsTheIdleLine) {
  std::vector<std::string> lines;
  StreamingCommandOptions options;
  options.idle_timeout_seconds = 1;
  options.progress = [&](const std::string& line) { lines.push_back(line); };
  auto result = run_streaming_command_threaded({helper("goes-silent"), "started\\n"}, options);
  // The idle stop is reported as a result, not as an exception: the signal shows in the exit code
  // and the reason in the last output line.
  EXPECT_EQ(result.exit_code, -15);
  EXPECT_EQ(result.output,
            "started\nERROR: iPhone stopped responding. Reconnect the phone, unlock it, and start import "
            "again.\n");
  // The idle line is added to the output alone; the callback sees just what the child printed.
  EXPECT_THAT(lines, ElementsAre("started"));
}

TEST(ThreadedStreaming, OutputKeepsTheIdleClockFromRunningOut) {
  StreamingCommandOptions options;
  options.idle_timeout_seconds = 2;
  // With 0.3 s between them, eight lines span at least 2.1 s, more than the 2 s limit, so the
  // child survives only if each line restarts the clock.
  auto result = run_streaming_command_threaded({helper("ticks"), "8", "0.3"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(split_lines(result.output).size(), 8u);
}

TEST(StreamingCommand, IdleLimitAppliesOnlyUnderWindowsRules) {
  // The first output comes after 2 s, twice the limit set below, so a limit in force would stop
  // this child before it prints.
  const Command late_line = {"/bin/sh", "-c", "sleep 2; echo late"};
  StreamingCommandOptions options;
  options.idle_timeout_seconds = 1;

  options.os = Os::linux;
  auto posix = run_streaming_command(late_line, options);
  EXPECT_EQ(posix.exit_code, 0);
  EXPECT_EQ(posix.output, "late\n");

  // `os` selects the rules, not the machine, so the Windows behaviour is checked on the system the
  // test runs on.
  options.os = Os::windows;
  auto windows = run_streaming_command({helper("goes-silent"), ""}, options);
  EXPECT_EQ(windows.output, std::string(IDLE_STOP_LINE) + "\n");
}

TEST(StreamingCommand, EnvironmentGivenReplacesTheInheritedOne) {
  StreamingCommandOptions options;
  options.env = std::map<std::string, std::string>{{"ONLY", "this"}};
  EXPECT_EQ(run_streaming_command({"/usr/bin/env"}, options).output, "ONLY=this\n");
}

// ---- texts ----

TEST(SubprocessCreationFlags, NoWindowFlagOnlyOnWindows) {
  EXPECT_EQ(subprocess_creation_flags(Os::windows), 0x08000000);
  EXPECT_EQ(subprocess_creation_flags(Os::macos), 0);
  EXPECT_EQ(subprocess_creation_flags(Os::linux), 0);
  Host host;
  host.os = Os::windows;
  // 134217728 is 0x08000000 in decimal: the overload taking a Host must agree with the one taking
  // an Os.
  EXPECT_EQ(subprocess_creation_flags(host), 134217728);
}

TEST(CommandError, Formats) {
  const Command command = {"/opt/bin/Helper", "download", "--output", "/tmp/a b"};
  struct Case {
    std::string output;
    std::string expected;
  };
  const std::string head = "Не удалось.\nКод: -9\nКоманда: /opt/bin/Helper download --output /tmp/a b";
  // Output of nothing but white space must leave the message at its three head lines. The last
  // case loses the blanks around its text but keeps the line break inside it.
  const std::vector<Case> cases = {
      {"", head},
      {"\n\n  \r\n\t\n", head},
      {"\n  ERROR: x\nDONE: y \n\n", head + "\n\nERROR: x\nDONE: y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(command_error("Не удалось.", command, CommandResult{command, -9, c.output}), c.expected);
}

TEST(SummaryText, FiveLinesWithoutTheIgnoredCounter) {
  EXPECT_EQ(summary_text({}), "Всего файлов: 0\nФото и видео: 0\nНовых: 0\nДубликатов: 0\nИмпортировано: 0");
  // The values follow the field order of ImportSummary: the 2 in third place is the ignored
  // counter and must not appear. All six differ, so two swapped counters would show.
  EXPECT_EQ(summary_text({10, 8, 2, 5, 3, 4}),
            "Всего файлов: 10\nФото и видео: 8\nНовых: 5\nДубликатов: 3\nИмпортировано: 4");
}

}  // namespace
}  // namespace plimber
