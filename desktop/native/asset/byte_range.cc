/*
 * Turns a Range header and a file size into the bytes to serve, and formats the matching
 * Content-Range value. parse_byte_range treats what it cannot read as if no header had been sent,
 * and reports unsatisfiable only for a well-formed range with no byte in the file.
 */
#include "native/asset/byte_range.h"

#include <fmt/format.h>

#include <charconv>

namespace sorvena {

namespace {

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A non-empty run of decimal digits that fits 64 bits.
std::optional<uint64_t> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Turns away signs and inner spaces, so "+5" is no number. Overflow is left to from_chars below.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Lowers only a, so b has to be in lower case already.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

ByteRange parse_byte_range(std::optional<std::string_view> header, uint64_t size) {
  const ByteRange whole{ByteRange::Kind::whole, 0, size};
  if (!header) return whole;
  std::string_view text = trim_spaces(*header);
  size_t eq = text.find('=');
  if (eq == std::string_view::npos || !equals_ignoring_case(trim_spaces(text.substr(0, eq)), "bytes"))
    return whole;
  std::string_view range_text = trim_spaces(text.substr(eq + 1));
  if (range_text.find(',') != std::string_view::npos) return whole;
  size_t dash = range_text.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first_text = trim_spaces(range_text.substr(0, dash));
  std::string_view last_text = trim_spaces(range_text.substr(dash + 1));

  if (first_text.empty()) {
    // "-N": the last N bytes.
    auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {ByteRange::Kind::unsatisfiable, 0, 0};
    // Capping at size keeps size - length from wrapping: "-5000" of 1000 bytes gives first 0 and
    // length 1000.
    uint64_t length = *suffix < size ? *suffix : size;
    return {ByteRange::Kind::partial, size - length, length};
  }
  auto first = parse_number(first_text);
  if (!first) return whole;
  uint64_t last = 0;
  if (last_text.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else {
    auto parsed = parse_number(last_text);
    if (!parsed || *parsed < *first) return whole;  // malformed: ignored
    // For "900-5000" of 1000 bytes last becomes 999 and the length 100. With size 0 the
    // subtraction wraps, but the next check returns before last is used.
    last = *parsed < size ? *parsed : size - 1;
  }
  if (*first >= size) return {ByteRange::Kind::unsatisfiable, 0, 0};
  return {ByteRange::Kind::partial, *first, last - *first + 1};
}

std::string content_range_value(const ByteRange& range, uint64_t size) {
  if (range.kind == ByteRange::Kind::partial) {
    // A parsed partial range has at least one byte, so the subtraction does not wrap.
    return fmt::format("bytes {}-{}/{}", range.first, range.first + range.length - 1, size);
  }
  return fmt::format("bytes */{}", size);
}

}  // namespace sorvena
