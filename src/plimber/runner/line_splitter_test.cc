/*
 * Feeds byte sequences to LineSplitter read by read and compares the result with tables, first for
 * the default line ends, then for LineEnds::lf. Each case has its own splitter, because what is
 * carried from one read to the next is part of the check. Lines from feed and the rest from finish
 * are compared apart, so a case also fixes when a text comes out.
 */
#include "plimber/runner/line_splitter.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

// One row: each entry of `reads` goes into its own feed call, `lines` is what those calls yield
// together, and `last` is what finish then returns, nullopt when nothing is left over.
struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> lines;
  std::optional<std::string> last;
};

// gtest finds this function through the argument's namespace and shows the case name in a failure
// instead of the raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsReadsIntoLines) {
  const auto& c = GetParam();
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (const auto& read : c.reads)
    for (auto& line : splitter.feed(read)) lines.push_back(line);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(splitter.finish(), c.last);
}

// The names become part of the test names, so they must be unique and hold just letters, digits
// and underscores. In cr_cr_lf the first CR ends "a", the second ends an empty line and the LF
// belongs to the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    ::testing::Values(SplitCase{"lf", {"a\nb\n"}, {"a", "b"}, std::nullopt},
                      SplitCase{"crlf", {"a\r\nb\r\n"}, {"a", "b"}, std::nullopt},
                      SplitCase{"lone_cr", {"10%\r20%\r"}, {"10%", "20%"}, std::nullopt},
                      SplitCase{"empty_lines_kept", {"\n\r\n\r"}, {"", "", ""}, std::nullopt},
                      // The CR is a line end at once; the LF opening the next read completes CR LF.
                      SplitCase{"crlf_across_reads", {"a\r", "\nb\n"}, {"a", "b"}, std::nullopt},
                      SplitCase{"cr_then_text_across_reads", {"a\r", "b\n"}, {"a", "b"}, std::nullopt},
                      SplitCase{"cr_cr_lf", {"a\r\r\n"}, {"a", ""}, std::nullopt},
                      SplitCase{"last_line_unterminated", {"a\nrest"}, {"a"}, std::string("rest")},
                      SplitCase{"line_across_reads", {"hel", "lo\n"}, {"hello"}, std::nullopt},
                      // "П" is D0 9F: split between reads it must come out whole.
                      SplitCase{"multibyte_across_reads", {"\xD0", "\x9F\n"}, {"\xD0\x9F"}, std::nullopt},
                      SplitCase{"invalid_byte",
                                {"a\xFF"
                                 "b\n"},
                                {"a\xEF\xBF\xBD"
                                 "b"},
                                std::nullopt},
                      SplitCase{"truncated_char_at_end", {"ok\xD0"}, {}, std::string("ok\xEF\xBF\xBD")}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Only LF ends a line: a CR inside stays, the CRs before the LF go with it.
TEST(LineSplitterLfOnly, CutsAtLineFeedsAlone) {
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::optional<std::string> last;
  };
  // A CR waits as pending text in this mode, so for the read "\r" finish drops it and returns an
  // empty string, not nullopt.
  const std::vector<Case> cases = {
      {{"a\r\nb\n"}, {"a", "b"}, std::nullopt},
      {{"a\r\r\n"}, {"a"}, std::nullopt},
      {{"10%\r20%\n"}, {"10%\r20%"}, std::nullopt},
      {{"a\r", "\nb"}, {"a"}, std::string("b")},
      {{"\n\n"}, {"", ""}, std::nullopt},
      {{"last\r"}, {}, std::string("last")},
      {{"\r"}, {}, std::string("")},
      {{"\xD0", "\x9F\xFF\n"}, {"\xD0\x9F\xEF\xBF\xBD"}, std::nullopt},
  };
  for (const Case& c : cases) {
    LineSplitter splitter(LineEnds::lf);
    std::vector<std::string> lines;
    for (const auto& read : c.reads)
      for (auto& line : splitter.feed(read)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.reads.front();
    EXPECT_EQ(splitter.finish(), c.last) << c.reads.front();
  }
}

TEST(NormaliseOutput, MakesEveryLineEndLf) {
  // The unterminated "d" gets no LF added.
  EXPECT_EQ(normalise_output("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(normalise_output(""), "");
}

}  // namespace
}  // namespace plimber
