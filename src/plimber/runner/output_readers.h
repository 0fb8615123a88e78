// Reader threads that cut a child's output pipes into lines and queue them for one consumer.
// Each reader owns its descriptor (closed at the end of the stream) and ends at the stream's end,
// after a read failure, or within one poll interval (0.2 s) of abandon(); it then queues its
// unterminated last line, if any, and an end marker. Lines of one stream keep their order; lines
// of two streams come in the order they were read.
//
// start, next, abandon and finish belong to the consumer's thread. The shared state outlives this
// object when finish leaves a reader behind, so an abandoned reader never touches freed memory.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plimber/runner/line_splitter.h"

namespace plimber {

enum class OutputStream { output, error };

struct OutputItem {
  enum Kind {
    line,        // text: one line without its end
    read_error,  // error: the system's error number; the stream ends after it
    end,         // the stream has ended
  };
  Kind kind = line;
  OutputStream stream = OutputStream::output;
  std::string text;
  bool terminated = true;  // the line had a line end (false only for a stream's last line)
  int error = 0;
};

class OutputReaders {
 public:
  explicit OutputReaders(LineEnds ends);
  // finish() with 1 s for the readers to end.
  ~OutputReaders();
  OutputReaders(const OutputReaders&) = delete;
  OutputReaders& operator=(const OutputReaders&) = delete;

  // Starts a reader for `fd`, which it owns from now on. Throws std::system_error when the system
  // refuses the thread (the descriptor is closed then).
  void start(int fd, OutputStream stream);

  // The next item, waiting at most `wait`; nothing when none came meanwhile.
  std::optional<OutputItem> next_for(std::chrono::steady_clock::duration wait);
  // The next item, waiting as long as it takes; nothing once every reader has ended and every
  // item has been taken.
  std::optional<OutputItem> next();

  // Makes every reader give up on its pipe within one poll interval.
  void abandon();
  // Waits at most `wait` for every reader to end and joins them; a reader still blocked after
  // that is abandoned and left to end by itself.
  void finish(std::chrono::steady_clock::duration wait);

  struct Shared;

 private:
  LineEnds ends_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace plimber
