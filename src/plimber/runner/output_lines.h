// Reading a running child's streams line by line to their very end, for a caller that forwards
// every line as it comes (the desktop shell's import runs).
#pragma once

#include <functional>
#include <string>

#include "plimber/runner/line_splitter.h"
#include "plimber/runner/output_readers.h"

namespace plimber {

struct OutputLine {
  OutputStream stream = OutputStream::output;
  // The line without its end, invalid UTF-8 replaced; empty for a read failure.
  std::string text;
  // The system's error number when reading this stream failed (the stream ends after it), else 0.
  int read_error = 0;
};

using OutputLineCallback = std::function<void(const OutputLine& line)>;

// Reads a child's output pipe and, when there is one (ErrorStream::separate), its error pipe, each
// on a reader thread of its own, and hands every line to `on_line` on the calling thread, in the
// order the lines were read. Takes both descriptors over (error_fd may be -1), as released by
// ChildProcess. Returns once every stream has ended: when the child and every process that
// inherited its pipes have closed them, however long after the child's own end. The child is not
// waited for. An exception from `on_line` abandons the readers and goes on to the caller.
void read_output_lines(int output_fd, int error_fd, LineEnds ends, const OutputLineCallback& on_line);

}  // namespace plimber
