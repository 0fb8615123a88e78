/*
 * Passes the lines of one or two descriptors from reader threads to on_line on the calling thread,
 * until the readers have no more; an exception from on_line reaches the caller.
 */
#include "plimber/runner/output_lines.h"

#include <unistd.h>

namespace plimber {

void read_output_lines(int output_fd, int error_fd, LineEnds ends, const OutputLineCallback& on_line) {
  OutputReaders readers(ends);
  try {
    readers.start(output_fd, OutputStream::output);
  } catch (...) {
    // The readers were not yet given error_fd, so it is closed here.
    if (error_fd >= 0) ::close(error_fd);
    throw;
  }
  if (error_fd >= 0) readers.start(error_fd, OutputStream::error);
  try {
    while (auto item = readers.next()) {
      if (item->kind == OutputItem::line) on_line(OutputLine{item->stream, std::move(item->text), 0});
      if (item->kind == OutputItem::read_error) on_line(OutputLine{item->stream, {}, item->error});
    }
  } catch (...) {
    readers.abandon();
    throw;
  }
}

}  // namespace plimber
