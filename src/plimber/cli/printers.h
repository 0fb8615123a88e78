// The two printers that every sub-command shares. Both write to standard output, which the
// start-up code has made line-buffered; a reader that has gone away only loses the lines.
#pragma once

#include <string>

#include "plimber/common/summary.h"

namespace plimber {

// One progress line: the message, a line end, then a flush. Failures are ignored.
void print_progress(const std::string& message);

// "Сорвена summary", then "  <counter>: <value>" for the six counters in their fixed order, then,
// when some new files had no capture date, "Без даты съёмки: 12 (разложены по дате изменения
// файла)".
void print_summary(const ImportSummary& summary);

// The summary block as text (what print_summary writes).
std::string summary_block(const ImportSummary& summary);

// Writes text to standard output and flushes; bytes that are not UTF-8 become U+FFFD. Failures
// are ignored.
void print_text(const std::string& text);

}  // namespace plimber
