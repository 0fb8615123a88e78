// Cuts a child's output bytes into lines as they arrive. Lines are decoded only once complete, so
// a character split across two reads stays whole; invalid UTF-8 becomes U+FFFD. Not thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimber {

// What ends a line.
enum class LineEnds {
  // LF, CR LF and a lone CR each end a line (helpers that redraw a progress line with CR). A CR
  // is taken as a line end at once, so a line ended by CR is handed over without waiting for the
  // next read; an LF that then opens the next read is the rest of that CR LF and is dropped.
  any,
  // Only LF ends a line; the CRs at its end are dropped with it (the backend's own lines, which
  // the desktop shell forwards one by one).
  lf,
};

class LineSplitter {
 public:
  explicit LineSplitter(LineEnds ends = LineEnds::any) : ends_(ends) {}
  // The lines completed by these bytes, without their line ends.
  std::vector<std::string> feed(std::string_view bytes);
  // At end of output: the unterminated last line, if there is one.
  std::optional<std::string> finish();

 private:
  LineEnds ends_;
  std::string pending_;
  bool after_cr_ = false;
  std::string take_line();
};

// A whole output as the runner reports it: every line end made LF, invalid UTF-8 replaced.
std::string normalise_output(std::string_view bytes);

}  // namespace plimber
