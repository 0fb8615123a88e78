// The device progress-line grammar, written by every helper: DEVICE, LISTED, SCANNING, PLAN, STARTED,
// FILE_PROGRESS, DOWNLOADED, RETRY_INCOMPLETE, SKIPPED_EXISTING, SKIPPED_IMPORTED, ERROR, DONE.
// Names come from the phone, so every text put into a line goes through printable_text first:
// a control character or DEL inside a name could otherwise end the line early and forge another.
// Lines are written whole under one lock (the time-out watchdog writes from its own thread) and
// flushed at once, since the backend forwards each line to the page as it arrives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "plimber/common/text.h"

namespace device_import {

// Invalid UTF-8, C0 control characters and DEL replaced by U+FFFD: the backend's own rule.
using plimber::printable_text;

// printable_text for the path of an ERROR line, which must not hold a colon either (the message
// follows one).
std::string printable_error_path(std::string_view path);

struct DownloadTotals {
  int64_t media = 0;
  int64_t downloaded = 0;
  int64_t skipped_existing = 0;
  int64_t skipped_imported = 0;
  int64_t failed = 0;
  int64_t bytes = 0;  // received in this run
};

class ProgressLines {
 public:
  // Lines go to `write_line` (without the line end); by default to standard output.
  explicit ProgressLines(std::function<void(const std::string&)> write_line = {});

  void device(std::string_view text);
  // "LISTED: <size> <mtime or -> <state> <path>": one file the phone holds (media_walk.h's states).
  void listed(int64_t size, std::optional<int64_t> mtime, std::string_view state, std::string_view path);
  // "LISTED_DEVICE: <identity>": which phone the LISTED lines after it belong to (UDID, serial).
  void listed_device(std::string_view identity);
  void scanning(std::string_view folder);
  void plan(int64_t media, int64_t bytes);
  void started(int64_t size, std::string_view path);
  void file_progress(int64_t done, int64_t size, std::string_view path);
  void downloaded(int64_t size, std::string_view path);
  void retry_incomplete(int64_t size, std::string_view path);
  void skipped_existing(int64_t size, std::string_view path);
  void skipped_imported(int64_t size, std::string_view path);
  void error(std::string_view path, std::string_view message);
  void done(const DownloadTotals& totals);
  // Any other text, one printable line per line of `text`.
  void text(std::string_view text);

 private:
  void write(const std::string& line);

  std::mutex mutex_;
  std::function<void(const std::string&)> write_line_;
};

}  // namespace device_import
