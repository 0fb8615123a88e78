/*
 * Turns the events of an import into single text lines for the backend. Each method formats one
 * kind of line, cleans the text that came from the phone, and passes the result to write, the one
 * place that takes the lock and sends output. Paths stand last on their lines because they may
 * hold spaces, except in ERROR lines, where the message follows.
 */
#include "progress_lines.h"

#include <fmt/format.h>

namespace device_import {

// Colons are replaced after the general cleaning, so "a:b.jpg" keeps its length in characters but
// has U+FFFD in the middle. Going byte by byte is sound, as a colon byte never occurs inside a
// longer UTF-8 character.
std::string printable_error_path(std::string_view path) {
  const std::string printable = printable_text(path);
  std::string out;
  out.reserve(printable.size());
  for (char c : printable) {
    if (c == ':')
      out += "\xEF\xBF\xBD";  // U+FFFD
    else
      out += c;
  }
  return out;
}

ProgressLines::ProgressLines(std::function<void(const std::string&)> write_line)
    : write_line_(std::move(write_line)) {}

// The callback runs with the lock held, so it must not write to the same ProgressLines: the mutex
// is not recursive. The line end is added only for standard output.
void ProgressLines::write(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (write_line_) {
    write_line_(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ProgressLines::device(std::string_view text) { write("DEVICE: " + printable_text(text)); }

void ProgressLines::scanning(std::string_view folder) { write("SCANNING: " + printable_text(folder)); }

void ProgressLines::plan(int64_t media, int64_t bytes) { write(fmt::format("PLAN: media={} bytes={}", media, bytes)); }

// A missing time is written as "-" to keep the number of fields fixed. The state is written as
// given, so it must be a single word.
void ProgressLines::listed(int64_t size, std::optional<int64_t> mtime, std::string_view state, std::string_view path) {
  write(fmt::format("LISTED: {} {} {} {}", size, mtime ? std::to_string(*mtime) : "-", state, printable_text(path)));
}

void ProgressLines::listed_device(std::string_view identity) {
  write("LISTED_DEVICE: " + printable_text(identity));
}

void ProgressLines::started(int64_t size, std::string_view path) {
  write(fmt::format("STARTED: {} {}", size, printable_text(path)));
}

void ProgressLines::file_progress(int64_t done, int64_t size, std::string_view path) {
  write(fmt::format("FILE_PROGRESS: {} {} {}", done, size, printable_text(path)));
}

void ProgressLines::downloaded(int64_t size, std::string_view path) {
  write(fmt::format("DOWNLOADED: {} {}", size, printable_text(path)));
}

void ProgressLines::retry_incomplete(int64_t size, std::string_view path) {
  write(fmt::format("RETRY_INCOMPLETE: {} {}", size, printable_text(path)));
}

void ProgressLines::skipped_existing(int64_t size, std::string_view path) {
  write(fmt::format("SKIPPED_EXISTING: {} {}", size, printable_text(path)));
}

void ProgressLines::skipped_imported(int64_t size, std::string_view path) {
  write(fmt::format("SKIPPED_IMPORTED: {} {}", size, printable_text(path)));
}

void ProgressLines::error(std::string_view path, std::string_view message) {
  write(fmt::format("ERROR: {}: {}", printable_error_path(path), printable_text(message)));
}

void ProgressLines::done(const DownloadTotals& t) {
  write(fmt::format("DONE: media={} downloaded={} skipped_existing={} skipped_imported={} failed={} bytes={}", t.media,
                    t.downloaded, t.skipped_existing, t.skipped_imported, t.failed, t.bytes));
}

// Splits before cleaning, because printable_text would replace the line ends themselves; a "\r"
// before the break is dropped for the same reason. Empty text writes one empty line, and "a\n"
// writes "a" and then an empty line. The lock is taken per line, so a line from another thread can
// fall in between.
void ProgressLines::text(std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    write(printable_text(line));
    start = end + 1;
  }
}

}  // namespace device_import
