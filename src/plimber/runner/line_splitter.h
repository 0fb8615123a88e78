// Cuts a child's output bytes into lines as they arrive. LF, CR LF and a lone CR each end a line.
// A CR is taken as a line end at once, so a line ended by CR is handed over without waiting for
// the next read; an LF that then opens the next read is the rest of that CR LF and is dropped.
// Lines are decoded only once complete, so a character split across two reads stays whole;
// invalid UTF-8 becomes U+FFFD. Not thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimber {

class LineSplitter {
 public:
  // The lines completed by these bytes, without their line ends.
  std::vector<std::string> feed(std::string_view bytes);
  // At end of output: the unterminated last line, if there is one.
  std::optional<std::string> finish();

 private:
  std::string pending_;
  bool after_cr_ = false;
};

// A whole output as the runner reports it: every line end made LF, invalid UTF-8 replaced.
std::string normalise_output(std::string_view bytes);

}  // namespace plimber
