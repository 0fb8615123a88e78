#include "plimber/runner/line_splitter.h"

#include "plimber/common/text.h"

namespace plimber {

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\n' || c == '\r') {
      lines.push_back(sanitize_utf8(pending_));
      pending_.clear();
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
  std::string line = sanitize_utf8(pending_);
  pending_.clear();
  return line;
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
