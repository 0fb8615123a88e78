#include "plimber/runner/output_lines.h"

namespace plimber {

void read_output_lines(ChildProcess& child, LineEnds ends, const OutputLineCallback& on_line) {
  OutputReaders readers(ends);
  readers.start(child.release_output(), OutputStream::output);
  if (child.error_fd() >= 0) readers.start(child.release_error(), OutputStream::error);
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
