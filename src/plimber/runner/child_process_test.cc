/*
 * Runs real shell commands to check where a child's output goes, which process group it joins,
 * what a failed start reports and how its end is collected. The stream and group-id cases go
 * through run_text_command; the others hold a ChildProcess. The signalling tests first read the
 * helper's pid from the output pipe, which also proves the helper was started before anything is
 * signalled.
 */
#include "plimber/runner/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plimber/runner/text_command.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;

// The writes alternate between the two streams, so the merged case also checks their order.
const Command kBothStreams = {"/bin/sh", "-c", "echo out; echo err >&2; echo out2"};

TEST(SpawnOptions, StandardErrorIsMergedKeptApartOrDiscarded) {
  struct Case {
    ErrorStream stream;
    std::string output;
    std::string error_output;
  };
  const Case cases[] = {
      {ErrorStream::merged, "out\nerr\nout2\n", ""},
      {ErrorStream::separate, "out\nout2\n", "err\n"},
      {ErrorStream::discarded, "out\nout2\n", ""},
  };
  for (const Case& c : cases) {
    const CommandResult result = run_text_command(kBothStreams, {.error_stream = c.stream});
    EXPECT_EQ(result.output, c.output) << static_cast<int>(c.stream);
    EXPECT_EQ(result.error_output, c.error_output) << static_cast<int>(c.stream);
  }
}

TEST(SpawnOptions, NullStdinGivesAnEmptyInput) {
  EXPECT_EQ(run_text_command({"/bin/sh", "-c", "wc -c"}, {.null_stdin = true}).output, "0\n");
}

// "<pid> <process group id>" of the shell that runs this.
const Command kPidAndGroup = {"/bin/sh", "-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat)"};

TEST(SpawnOptions, NewProcessGroupIsLedByTheChild) {
  // Field 5 of the stat line is the process group id; cutting at spaces works because the name
  // "(sh)" holds none.
  std::istringstream grouped(run_text_command(kPidAndGroup, {.new_process_group = true}).output);
  pid_t pid = 0, group = 0;
  grouped >> pid >> group;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(group, pid);

  std::istringstream inherited(run_text_command(kPidAndGroup).output);
  inherited >> pid >> group;
  EXPECT_EQ(group, ::getpgrp());
}

TEST(ChildProcess, StartFailureCarriesTheSystemsErrorNumber) {
  TempFolder temp;
  struct Case {
    std::string program;
    int error_number;
  };
  // Both names contain a "/", so they skip the PATH search and the error comes from the spawn
  // itself: a missing file, then a folder, which cannot be executed.
  for (const Case& c : {Case{"/nonexistent/program", ENOENT}, Case{temp.path().string(), EACCES}}) {
    try {
      ChildProcess child({c.program});
      ADD_FAILURE() << c.program << " started";
    } catch (const CommandStartError& e) {
      EXPECT_EQ(e.error_number(), c.error_number) << c.program;
    }
  }
}

// Tries for about 5 seconds (500 rounds of 10 ms). A zombie counts as gone, because kill with
// signal 0 still succeeds on one.
bool gone(pid_t pid) {
  // Killed programs are reaped by whoever adopted them; give that a moment.
  for (int i = 0; i < 500; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    // The name in parentheses may itself hold spaces or ")", so the last one is the anchor: in
    // "123 (sleep) Z" it is at 10 and the state letter at 12.
    auto paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

pid_t read_pid_line(ChildProcess& child) {
  std::string text;
  char c;
  while (::read(child.output_fd(), &c, 1) == 1 && c != '\n') text += c;
  return static_cast<pid_t>(std::stol(text));
}

const Command kStartsAHelper = {"/bin/sh", "-c", "sleep 60 & echo $!; wait"};

TEST(ChildProcess, SignalGroupReachesTheProgramsTheChildStarted) {
  ChildProcess child(kStartsAHelper, {.new_process_group = true});
  const pid_t helper = read_pid_line(child);
  child.signal_group(SIGTERM);
  EXPECT_EQ(child.wait(), -15);
  EXPECT_TRUE(gone(helper));
}

TEST(ChildProcess, SignalGroupLeavesAChildWithoutItsOwnGroupAlone) {
  ChildProcess child(kStartsAHelper);
  const pid_t helper = read_pid_line(child);
  child.signal_group(SIGTERM);  // this process's own group must not be signalled
  // The shell is still in its own wait, because the helper sleeps for 60 seconds.
  EXPECT_FALSE(child.wait_for(0.2));
  ::kill(helper, SIGKILL);
  EXPECT_EQ(child.wait(), 0);  // ended by itself once its helper was gone
}

TEST(ChildProcess, WaitUntilEndedLeavesTheExitToCollect) {
  ChildProcess child({"/bin/sh", "-c", "exit 3"});
  EXPECT_EQ(child.wait_until_ended(), 0);
  // Ended but not reaped: the pid stays reserved for signals until wait().
  EXPECT_EQ(::kill(child.pid(), 0), 0);
  EXPECT_EQ(child.wait(), 3);
  EXPECT_EQ(child.wait_error(), 0);
}

}  // namespace
}  // namespace plimber
