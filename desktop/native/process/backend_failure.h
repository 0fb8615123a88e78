// A failed backend run as the page is told of it: always a Russian sentence. The backend's own
// Russian failure text is taken as it is; its command-line usage text (exit status 2) and any text
// without Russian in it (a library's English) become the caller's sentence, the raw text kept as
// the detail. Plain functions; safe from any thread.
#pragma once

#include <string>

#include "native/base/detailed_error.h"

namespace sorvena {

struct BackendFailureTexts {
  std::string usage;    // for exit status 2: "Неверные параметры запуска импорта."
  std::string general;  // for anything else without Russian text: "Не удалось прочитать историю."
};

// exit_code: the run's status (minus the signal number when ended by one). message: what the
// caller would show (the backend's report message, or its whole standard error). raw: the run's
// whole standard error.
DetailedError backend_failure(int exit_code, const std::string& message, const std::string& raw,
                              const BackendFailureTexts& texts);

// True when the text holds at least one Cyrillic letter (UTF-8).
bool has_cyrillic(const std::string& text);

}  // namespace sorvena
