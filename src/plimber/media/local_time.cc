/*
 * Converts between fixed-layout timestamps, epoch seconds and LocalTime values. The parsers share
 * read_digits for the fields and valid for the calendar check; the hyphen and colon forms differ
 * only in the separator handed to parse_fixed, while the ISO parser walks a cursor over its
 * optional tail. A text that breaks the layout or the calendar gives nullopt, not a partly filled
 * value. local_time_from_epoch consults the process's zone; epoch_from_utc is plain arithmetic on
 * the fields.
 */
#include "plimber/media/local_time.h"

#include <time.h>

#include "fmt/format.h"

namespace plimber {

namespace {

// Reads exactly `width` ASCII digits at `pos`.
bool read_digits(std::string_view text, size_t pos, size_t width, int& value) {
  if (pos + width > text.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    char c = text[i];
    // Signs and spaces are refused too, so "+024" is not read as the year 24.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Written only once every digit has passed, so a failed read leaves the caller's value as it
  // was.
  value = v;
  return true;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be 1 to 12.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool valid(const LocalTime& t) {
  // The month range has to be tested before days_in_month is called; the short-circuit keeps month
  // 0 or 13 from indexing outside its table.
  return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= days_in_month(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// "YYYY<d>MM<d>DD HH:MM:SS" with the date separator `date_sep`, nothing before or after.
std::optional<LocalTime> parse_fixed(std::string_view text, char date_sep) {
  if (text.size() != 19) return std::nullopt;
  // The exact length checked above keeps these fixed positions in bounds.
  if (text[4] != date_sep || text[7] != date_sep || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  LocalTime t;
  if (!read_digits(text, 0, 4, t.year) || !read_digits(text, 5, 2, t.month) ||
      !read_digits(text, 8, 2, t.day) || !read_digits(text, 11, 2, t.hour) ||
      !read_digits(text, 14, 2, t.minute) || !read_digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (!valid(t)) return std::nullopt;
  return t;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. For 1970-01-01 y becomes 1969, giving era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::string LocalTime::text() const {
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", year, month, day, hour, minute, second);
}

std::optional<LocalTime> parse_hyphen_time(std::string_view text) { return parse_fixed(text, '-'); }

std::optional<LocalTime> parse_colon_time(std::string_view text) { return parse_fixed(text, ':'); }

std::optional<IsoTime> parse_iso_time(std::string_view text) {
  IsoTime result;
  LocalTime& t = result.time;
  // Sixteen characters are the shortest form, "YYYY-MM-DDTHH:MM".
  if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
    return std::nullopt;
  }
  if (!read_digits(text, 0, 4, t.year) || !read_digits(text, 5, 2, t.month) ||
      !read_digits(text, 8, 2, t.day) || !read_digits(text, 11, 2, t.hour) ||
      !read_digits(text, 14, 2, t.minute)) {
    return std::nullopt;
  }
  size_t pos = 16;
  if (pos < text.size() && text[pos] == ':') {
    if (!read_digits(text, pos + 1, 2, t.second)) return std::nullopt;
    pos += 3;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      size_t start = ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      // A separator must be followed by at least one digit.
      if (pos == start) return std::nullopt;
    }
  }
  // With no suffix offset_minutes stays empty, which callers can tell from the 0 that "Z" gives.
  if (pos < text.size()) {
    char c = text[pos];
    if (c == 'Z' && pos + 1 == text.size()) {
      result.offset_minutes = 0;
    } else if (c == '+' || c == '-') {
      std::string_view zone = text.substr(pos + 1);
      int hours = 0, minutes = 0;
      bool ok = (zone.size() == 2 && read_digits(zone, 0, 2, hours)) ||
                (zone.size() == 4 && read_digits(zone, 0, 2, hours) && read_digits(zone, 2, 2, minutes)) ||
                (zone.size() == 5 && zone[2] == ':' && read_digits(zone, 0, 2, hours) &&
                 read_digits(zone, 3, 2, minutes));
      // The two-digit form leaves minutes at 0, so "-05" becomes -(5 * 60 + 0) = -300.
      if (!ok || hours > 23 || minutes > 59) return std::nullopt;
      result.offset_minutes = (c == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
      return std::nullopt;
    }
  }
  if (!valid(t)) return std::nullopt;
  return result;
}

LocalTime local_time_from_epoch(int64_t seconds, int microseconds) {
  // tzset() so a changed TZ is honoured; localtime_r alone may keep the zone it saw first.
  tzset();
  time_t moment = static_cast<time_t>(seconds);
  struct tm parts {};
  LocalTime t;
  // A failed conversion returns the default reading, 1970-01-01 00:00:00, with no error signal.
  if (localtime_r(&moment, &parts) == nullptr) return t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  // A leap second (60) is clamped, because valid accepts seconds only up to 59.
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  t.microsecond = microseconds;
  return t;
}

int64_t epoch_from_utc(const LocalTime& utc) {
  int64_t days = days_from_civil(utc.year, static_cast<unsigned>(utc.month), static_cast<unsigned>(utc.day));
  // Fields are not validated here, and microsecond does not contribute.
  return days * 86400 + utc.hour * 3600 + utc.minute * 60 + utc.second;
}

}  // namespace plimber
