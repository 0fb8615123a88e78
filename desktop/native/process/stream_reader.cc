/*
 * Cuts the bytes of a pipe into lines and passes them on through a LineQueue sender. The thread's
 * closure owns that sender, so the queue's sender count drops only after reading has ended and the
 * descriptor is closed.
 */
#include "native/process/stream_reader.h"

#include <unistd.h>

#include <cerrno>

#include "native/process/child_process.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace {

void send_line(const LineQueue::Sender& sender, const std::string& stream_name, std::string raw) {
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
  // Cleaning a whole line, not each read, keeps a multi-byte character intact when two reads split
  // it.
  sender.send({stream_name, plimber::sanitize_utf8(raw)});
}

}  // namespace

void read_lines(int fd, const LineQueue::Sender& sender, const std::string& stream_name) {
  char buffer[8192];
  // Carries an unfinished line from one read to the next: "ab" followed by "c\nd" sends "abc",
  // then "d" at the end of input.
  std::string pending;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      // What arrived before the failure is still a line of its own.
      if (!pending.empty()) send_line(sender, stream_name, std::move(pending));
      sender.send({stream_name, "Ошибка чтения вывода backend: " + plimber::os_error_text(error)});
      return;
    }
    if (n == 0) break;
    size_t start = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      if (buffer[i] != '\n') continue;
      pending.append(buffer + start, i + 1 - start);
      send_line(sender, stream_name, std::move(pending));
      // A moved-from string has no specified value, so it is emptied before reuse.
      pending.clear();
      start = i + 1;
    }
    pending.append(buffer + start, static_cast<size_t>(n) - start);
  }
  if (!pending.empty()) send_line(sender, stream_name, std::move(pending));
}

void spawn_reader(int fd, LineQueue::Sender sender, std::string stream_name) {
  std::thread([fd, sender = std::move(sender), name = std::move(stream_name)] {
    read_lines(fd, sender, name);
    close_fd(fd);
  }).detach();
}

}  // namespace sorvena
