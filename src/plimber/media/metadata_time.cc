/*
 * Turns the date text found in metadata into a local clock reading. The text is trimmed, the
 * character at index 10 picks the parser, and the year limit is applied to whatever was parsed;
 * the XMP variant tries this first and falls back to a bare day.
 */
#include "plimber/media/metadata_time.h"

#include <string>

namespace plimber {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for empty text, so callers check the length first.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::string_view strip(std::string_view text) {
  auto blank = [](char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// What may follow the seconds: ".123", then "Z", "+03:00", "+0300" or "+03"; or nothing.
bool acceptable_tail(std::string_view tail) {
  size_t pos = 0;
  if (pos < tail.size() && tail[pos] == '.') {
    size_t start = ++pos;
    while (pos < tail.size() && is_digit(tail[pos])) ++pos;
    // A dot needs at least one digit after it.
    if (pos == start) return false;
  }
  std::string_view zone = tail.substr(pos);
  if (zone.empty() || zone == "Z") return true;
  if (zone[0] != '+' && zone[0] != '-') return false;
  zone.remove_prefix(1);
  if (zone.size() == 2 || zone.size() == 4) return all_digits(zone);
  // For ".123+03:00" the zone is "03:00" here: five characters, a colon at index 2, digits on both
  // sides.
  return zone.size() == 5 && zone[2] == ':' && all_digits(zone.substr(0, 2)) && all_digits(zone.substr(3));
}

}  // namespace

std::optional<LocalTime> metadata_clock_reading(std::string_view text) {
  text = strip(text);
  std::optional<LocalTime> time;
  if (text.size() >= 19 && text[10] == ' ') {
    std::string_view head = text.substr(0, 19);
    // Only the first 19 characters reach these parsers, so the rest is checked separately below.
    time = parse_colon_time(head);
    if (!time) time = parse_hyphen_time(head);
    if (time && !acceptable_tail(text.substr(19))) time.reset();
  } else if (text.size() >= 16 && text[10] == 'T') {
    // The offset parsed along with the time is left unused, which keeps the clock as written.
    if (auto iso = parse_iso_time(text)) time = iso->time;
  }
  if (time && time->year < kEarliestCaptureYear) time.reset();
  return time;
}

std::optional<LocalTime> xmp_date_reading(std::string_view text) {
  if (auto time = metadata_clock_reading(text)) return time;
  text = strip(text);
  if (text.size() != 10) return std::nullopt;
  // A day alone is completed to midnight so that the same parser can check it.
  auto time = parse_hyphen_time(std::string(text) + " 00:00:00");
  if (time && time->year < kEarliestCaptureYear) time.reset();
  return time;
}

}  // namespace plimber
