#include "native/process/backend_failure.h"

#include <fmt/format.h>

#include "plimber/common/text.h"

namespace sorvena {

namespace {

constexpr const char* kUsageErrorPrefix = "sorvena: error: ";

std::string trimmed(const std::string& text) { return plimber::trim(text); }

// The text after "sorvena: error: " of a usage report, or "" when there is none.
std::string usage_error_line(const std::string& raw) {
  size_t at = raw.find(kUsageErrorPrefix);
  if (at == std::string::npos || (at != 0 && raw[at - 1] != '\n')) return {};
  at += std::string(kUsageErrorPrefix).size();
  const size_t end = raw.find('\n', at);
  return trimmed(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::string status_detail(int exit_code) {
  return exit_code < 0 ? fmt::format("Backend завершён сигналом {}.", -exit_code)
                       : fmt::format("Код завершения backend: {}.", exit_code);
}

}  // namespace

bool has_cyrillic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    // U+0400..U+04FF: D0 80..D3 BF.
    if (lead >= 0xD0 && lead <= 0xD3 && next >= 0x80 && next <= 0xBF) return true;
  }
  return false;
}

DetailedError backend_failure(int exit_code, const std::string& message, const std::string& raw,
                              const BackendFailureTexts& texts) {
  const std::string detail = trimmed(raw);
  if (exit_code == 2) {
    // Exit status 2 is a command-line error. The backend's own Russian reason, when it gave one,
    // says more than the caller's sentence; the usage text is never the message.
    const std::string reason = usage_error_line(detail);
    if (has_cyrillic(reason)) return DetailedError(reason, detail);
    return DetailedError(texts.usage, detail.empty() ? status_detail(exit_code) : detail);
  }
  const std::string shown = trimmed(message);
  if (has_cyrillic(shown)) return DetailedError(shown, "");
  return DetailedError(texts.general, detail.empty() ? status_detail(exit_code) : detail);
}

}  // namespace sorvena
