/*
 * Cuts bytes into lines one at a time; pending_ and after_cr_ carry the unfinished state from one
 * feed call to the next, until finish clears it.
 */
#include "plimber/runner/line_splitter.h"

#include "plimber/common/text.h"

namespace plimber {

std::string LineSplitter::take_line() {
  if (ends_ == LineEnds::lf)
    while (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  std::string line = sanitize_utf8(pending_);
  pending_.clear();
  return line;
}

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    // The CR has already ended its line, so an LF right after it is skipped, even as the first
    // byte of a later call: "a\r" then "\nb\n" gives "a" and "b" with no empty line between.
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    const bool line_end = c == '\n' || (c == '\r' && ends_ == LineEnds::any);
    if (line_end) {
      lines.push_back(take_line());
      after_cr_ = c == '\r';
    } else {
      pending_.push_back(c);
    }
  }
  return lines;
}

std::optional<std::string> LineSplitter::finish() {
  after_cr_ = false;
  if (pending_.empty()) return std::nullopt;
  return take_line();
}

std::string normalise_output(std::string_view bytes) {
  LineSplitter splitter;
  std::string out;
  for (const auto& line : splitter.feed(bytes)) {
    out += line;
    out += '\n';
  }
  if (auto last = splitter.finish()) out += *last;
  return out;
}

}  // namespace plimber
