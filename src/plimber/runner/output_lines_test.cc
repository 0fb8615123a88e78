/*
 * Runs real /bin/sh children and checks what read_output_lines hands to its callback: the lines of
 * each stream, their arrival while the child runs, reading that lasts until the pipe's last holder
 * closes it, and an exception that passes through. Two tests let a shell loop wait for a file that
 * the callback creates, so the order of events is forced and does not hang on timing.
 */
#include "plimber/runner/output_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plimber/runner/child_process.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using ::testing::ElementsAre;

struct Collected {
  std::vector<std::string> output, error;
};

Collected read_all(ChildProcess& child, LineEnds ends = LineEnds::lf) {
  Collected lines;
  read_output_lines(child.release_output(), child.release_error(), ends, [&](const OutputLine& line) {
    EXPECT_EQ(line.read_error, 0);
    (line.stream == OutputStream::output ? lines.output : lines.error).push_back(line.text);
  });
  return lines;
}

TEST(ReadOutputLines, EachStreamLineByLineToItsEnd) {
  // With LineEnds::lf the CR just before an LF goes with the line end, while the one between b and
  // c stays in its line. "last" and "e2" have no LF and come out when their streams end.
  ChildProcess child({"/bin/sh", "-c", "printf 'a\\r\\n\\nb\\rc\\n'; printf 'e1\\ne2' >&2; printf last"},
                     {.error_stream = ErrorStream::separate});
  const Collected lines = read_all(child);
  EXPECT_THAT(lines.output, ElementsAre("a", "", "b\rc", "last"));
  EXPECT_THAT(lines.error, ElementsAre("e1", "e2"));
  EXPECT_EQ(child.wait(), 0);
}

TEST(ReadOutputLines, MergedErrorComesAsOutput) {
  // Both echoes write to the same pipe here, so their lines keep the order of writing.
  ChildProcess child({"/bin/sh", "-c", "echo out; echo err >&2"});
  const Collected lines = read_all(child, LineEnds::any);
  EXPECT_THAT(lines.output, ElementsAre("out", "err"));
  EXPECT_TRUE(lines.error.empty());
}

// The child waits for the file the callback writes on the first line: lines come while it runs.
TEST(ReadOutputLines, LinesArriveWhileTheChildRuns) {
  TempFolder temp;
  const fs::path go = temp / "go";
  ChildProcess child({"/bin/sh", "-c", "echo first; while [ ! -e \"$1\" ]; do sleep 0.02; done; echo second",
                      "sh", go.string()});
  std::vector<std::string> seen;
  read_output_lines(child.release_output(), child.release_error(), LineEnds::lf, [&](const OutputLine& line) {
    seen.push_back(line.text);
    // The temporary ofstream creates the empty file and closes it at once, which ends the shell's
    // loop.
    if (line.text == "first") std::ofstream{go};
  });
  EXPECT_THAT(seen, ElementsAre("first", "second"));
}

// Unlike the collect-all and streaming runs, reading goes on while a program the child started
// still holds the pipe.
TEST(ReadOutputLines, AProgramHoldingThePipeKeepsTheStreamOpen) {
  TempFolder temp;
  const fs::path release = temp / "release";
  ChildProcess child({"/bin/sh", "-c",
                      "(while [ ! -e \"$1\" ]; do sleep 0.02; done; echo late) & echo early; exit 0", "sh",
                      release.string()});
  std::vector<std::string> seen;
  read_output_lines(child.release_output(), child.release_error(), LineEnds::lf, [&](const OutputLine& line) {
    seen.push_back(line.text);
    // The background subshell inherited the pipe and prints only once the file exists, so waiting
    // for the child before creating it proves that the stream outlives the child.
    if (line.text == "early") {
      EXPECT_EQ(child.wait(), 0);  // the child itself ends first
      std::ofstream{release};
    }
  });
  EXPECT_THAT(seen, ElementsAre("early", "late"));
}

TEST(ReadOutputLines, AFailingCallbackEndsTheReading) {
  // exec puts sleep in the shell's own process, which holds the pipe open without a further line,
  // so the exception has to get out before the stream ends.
  ChildProcess child({"/bin/sh", "-c", "echo one; exec sleep 60"});
  EXPECT_THROW(read_output_lines(child.release_output(), child.release_error(), LineEnds::lf,
                                 [](const OutputLine&) { throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace plimber
