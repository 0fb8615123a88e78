#include "plimber/cli/printers.h"

#include <cstdio>

#include <fmt/core.h>

#include "plimber/common/text.h"

namespace plimber {

void print_text(const std::string& raw) {
  // File names are bytes; what reaches the reader is always UTF-8.
  const std::string text = sanitize_utf8(raw);
  // A closed pipe makes these fail with EPIPE (SIGPIPE is ignored): the line is simply lost.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::clearerr(stdout);
}

void print_progress(const std::string& message) { print_text(message + "\n"); }

namespace {

std::string undated_line(int64_t undated) {
  return fmt::format("Без даты съёмки: {} (разложены по дате изменения файла)", undated);
}

}  // namespace

std::string summary_block(const ImportSummary& s) {
  std::string block = fmt::format(
      "Сорвена summary\n  total_seen: {}\n  media_found: {}\n  ignored: {}\n  new_files: {}\n"
      "  duplicates: {}\n  imported: {}\n",
      s.total_seen, s.media_found, s.ignored, s.new_files, s.duplicates, s.imported);
  if (s.undated > 0) block += undated_line(s.undated) + "\n";
  return block;
}

void print_summary(const ImportSummary& summary) { print_text(summary_block(summary)); }

}  // namespace plimber
