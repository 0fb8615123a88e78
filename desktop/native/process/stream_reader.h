// A reader thread for one output pipe of the backend: every line, its line end removed and
// invalid UTF-8 replaced by U+FFFD, goes to the queue under the stream's name.
#pragma once

#include <string>
#include <thread>

#include "native/process/line_queue.h"

namespace sorvena {

// Starts a detached thread that reads fd to its end (then closes it) and drops the sender.
void spawn_reader(int fd, LineQueue::Sender sender, std::string stream_name);

// The reading itself, on the calling thread (the thread body, and for tests).
void read_lines(int fd, const LineQueue::Sender& sender, const std::string& stream_name);

}  // namespace sorvena
