/*
 * Reads a capture date out of a file name by trying a table of patterns in order. Each pattern is
 * compiled once into tokens; a backtracking matcher walks tokens and name together and collects
 * numbers into Fields, which are then checked as a real calendar date. A row that matches but
 * gives an impossible or out-of-range date does not end the search, so a later row may still
 * answer. Add a row with its place in mind, because an earlier row can take its names.
 */
#include "plimber/media/file_name_date.h"

#include <ctime>
#include <string>
#include <tuple>
#include <vector>

namespace plimber {

namespace {

// One row of the table: a name pattern anchored at the start of the name. In a pattern,
//   {Y} four digits of the year; {M} {D} {h} {m} {s} two digits of month, day, hour (0-23), minute
//   and second; {H} a 12-hour clock hour of one or two digits with {p} its "AM" / "PM";
//   {n} one or more digits; {_} one space (plain, no-break or narrow no-break, as macOS writes
//   before "PM"); {*} anything, nothing included.
// Other characters stand for themselves, ASCII letters in either case. The first row that gives a
// real date wins, so a 12-hour form comes before the 24-hour form it would otherwise pass for, and
// a day-only fallback after both.
struct NamePattern {
  const char* pattern;
  bool utc = false;  // the name's clock is UTC
};

// Order matters here: "WhatsApp Image 2023-05-12 at 12.02.03 AM.jpeg" also fits the 24-hour row,
// which would read 12:02:03 instead of 00:02:03.
constexpr NamePattern kNamePatterns[] = {
    // Android cameras and phone vendors.
    {"IMG_{Y}{M}{D}_{h}{m}{s}{*}"},
    {"VID_{Y}{M}{D}_{h}{m}{s}{*}"},
    {"MVIMG_{Y}{M}{D}_{h}{m}{s}{*}"},
    {"PANO_{Y}{M}{D}_{h}{m}{s}{*}"},
    {"IMG{Y}{M}{D}{h}{m}{s}{*}"},
    {"VID{Y}{M}{D}{h}{m}{s}{*}"},
    {"{Y}{M}{D}_{h}{m}{s}{*}"},
    // Pixel phones write UTC.
    {"PXL_{Y}{M}{D}_{h}{m}{s}{*}", true},
    // Camera uploads of photo services.
    {"{Y}-{M}-{D} {h}.{m}.{s}{*}"},
    // Messengers.
    {"IMG-{Y}{M}{D}-WA{n}{*}"},
    {"VID-{Y}{M}{D}-WA{n}{*}"},
    {"WhatsApp Image {Y}-{M}-{D} at {H}.{m}.{s}{_}{p}{*}"},
    {"WhatsApp Video {Y}-{M}-{D} at {H}.{m}.{s}{_}{p}{*}"},
    {"WhatsApp Image {Y}-{M}-{D} at {h}.{m}.{s}{*}"},
    {"WhatsApp Video {Y}-{M}-{D} at {h}.{m}.{s}{*}"},
    {"WhatsApp Image {Y}-{M}-{D}{*}"},
    {"WhatsApp Video {Y}-{M}-{D}{*}"},
    {"photo_{Y}-{M}-{D}_{h}-{m}-{s}{*}"},
    {"video_{Y}-{M}-{D}_{h}-{m}-{s}{*}"},
    {"photo_{n}@{D}-{M}-{Y}_{h}-{m}-{s}{*}"},
    {"video_{n}@{D}-{M}-{Y}_{h}-{m}-{s}{*}"},
    {"viber_image_{Y}-{M}-{D}_{h}-{m}-{s}{*}"},
    {"viber_video_{Y}-{M}-{D}_{h}-{m}-{s}{*}"},
    {"signal-{Y}-{M}-{D}-{h}{m}{s}{*}"},
    {"signal-{Y}-{M}-{D}-{h}-{m}-{s}{*}"},
    // Screenshots: Android.
    {"Screenshot_{Y}{M}{D}-{h}{m}{s}{*}"},
    {"Screenshot_{Y}{M}{D}_{h}{m}{s}{*}"},
    {"Screenshot_{Y}-{M}-{D}-{h}-{m}-{s}{*}"},
    // macOS and iOS, English and Russian, 12- and 24-hour clocks.
    {"Screenshot {Y}-{M}-{D} at {H}.{m}.{s}{_}{p}{*}"},
    {"Screen Shot {Y}-{M}-{D} at {H}.{m}.{s}{_}{p}{*}"},
    {"Screenshot {Y}-{M}-{D} at {h}.{m}.{s}{*}"},
    {"Screen Shot {Y}-{M}-{D} at {h}.{m}.{s}{*}"},
    {"Снимок экрана {Y}-{M}-{D} в {h}.{m}.{s}{*}"},
    {"Screenshot {Y}-{M}-{D} at {*}"},
    {"Screen Shot {Y}-{M}-{D} at {*}"},
    {"Снимок экрана {Y}-{M}-{D} в {*}"},
    // GNOME.
    {"Screenshot from {Y}-{M}-{D} {h}-{m}-{s}{*}"},
    {"Снимок экрана от {Y}-{M}-{D} {h}-{m}-{s}{*}"},
    // Windows (Snipping Tool).
    {"Screenshot {Y}-{M}-{D} {h}{m}{s}{*}"},
    {"Снимок экрана {Y}-{M}-{D} {h}{m}{s}{*}"},
};

enum class Field { year, month, day, hour, minute, second, hour12, none };

// One step of a compiled pattern. Only digits and hour12 carry a field to fill; number checks for
// digits and drops their value.
struct Token {
  enum Kind { literal, digits, number, hour12, am_pm, space, any } kind;
  std::string text;  // literal
  int count = 0;     // digits
  Field field = Field::none;
};

// Turns "IMG_{Y}{M}" into the literal "IMG_", four digits for the year and two for the month. It
// relies on each "{" in the table having its "}", and an unknown name in braces adds no token.
std::vector<Token> compile(std::string_view pattern) {
  std::vector<Token> tokens;
  while (!pattern.empty()) {
    if (pattern.front() == '{') {
      const size_t close = pattern.find('}');
      const std::string_view name = pattern.substr(1, close - 1);
      pattern.remove_prefix(close + 1);
      if (name == "Y") tokens.push_back({Token::digits, "", 4, Field::year});
      if (name == "M") tokens.push_back({Token::digits, "", 2, Field::month});
      if (name == "D") tokens.push_back({Token::digits, "", 2, Field::day});
      if (name == "h") tokens.push_back({Token::digits, "", 2, Field::hour});
      if (name == "m") tokens.push_back({Token::digits, "", 2, Field::minute});
      if (name == "s") tokens.push_back({Token::digits, "", 2, Field::second});
      if (name == "H") tokens.push_back({Token::hour12, "", 0, Field::hour12});
      if (name == "p") tokens.push_back({Token::am_pm});
      if (name == "n") tokens.push_back({Token::number});
      if (name == "_") tokens.push_back({Token::space});
      if (name == "*") tokens.push_back({Token::any});
      continue;
    }
    // Neighbouring plain characters are gathered into one literal token. This works byte by byte,
    // so Cyrillic text in UTF-8 passes through unchanged.
    if (tokens.empty() || tokens.back().kind != Token::literal) tokens.push_back({Token::literal});
    tokens.back().text.push_back(pattern.front());
    pattern.remove_prefix(1);
  }
  return tokens;
}

struct CompiledPattern {
  std::vector<Token> tokens;
  bool utc;
  bool has_time;
};

const std::vector<CompiledPattern>& compiled_patterns() {
  // A function-local static is initialised once even when several threads arrive together, and is
  // only read afterwards.
  static const std::vector<CompiledPattern> patterns = [] {
    std::vector<CompiledPattern> out;
    for (const NamePattern& row : kNamePatterns) {
      const std::string_view text = row.pattern;
      out.push_back({compile(text), row.utc, text.find("{h}") != text.npos || text.find("{H}") != text.npos});
    }
    return out;
  }();
  return patterns;
}

// Changes ASCII letters only, whatever the locale. The bytes of a Cyrillic letter stay as they
// are, so those letters must match in case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // -1 means the pattern had no 12-hour field; a 0 read from a name stays distinct from it and is
  // refused later.
  int hour12 = -1;
  bool pm = false;
};

void set_field(Fields& f, Field field, int value) {
  switch (field) {
    case Field::year:
      f.year = value;
      break;
    case Field::month:
      f.month = value;
      break;
    case Field::day:
      f.day = value;
      break;
    case Field::hour:
      f.hour = value;
      break;
    case Field::minute:
      f.minute = value;
      break;
    case Field::second:
      f.second = value;
      break;
    case Field::hour12:
      f.hour12 = value;
      break;
    case Field::none:
      break;
  }
}

// The caller must have checked that `count` digits stand at `pos`. The patterns ask for at most
// four, so the value cannot overflow.
int number_at(std::string_view name, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + (name[pos + i] - '0');
  return value;
}

size_t digits_from(std::string_view name, size_t pos) {
  size_t end = pos;
  while (end < name.size() && is_digit(name[end])) ++end;
  return end - pos;
}

// The length of a space at `pos` (1 for ASCII, 2 for U+00A0, 3 for U+202F), 0 when none.
size_t space_at(std::string_view name, size_t pos) {
  const std::string_view rest = name.substr(pos);
  if (rest.starts_with(' ')) return 1;
  if (rest.starts_with("\xC2\xA0")) return 2;
  if (rest.starts_with("\xE2\x80\xAF")) return 3;
  return 0;
}

// Matches the tokens from `index` on against the name from `pos` on. `pos` never exceeds the
// name's size, which keeps the subtractions below from wrapping round. A failed attempt may leave
// values in `f`, so `f` means something only when the result is true.
bool match(const std::vector<Token>& tokens, size_t index, std::string_view name, size_t pos, Fields& f) {
  if (index == tokens.size()) return pos == name.size();
  const Token& token = tokens[index];
  switch (token.kind) {
    case Token::literal: {
      if (name.size() - pos < token.text.size()) return false;
      for (size_t i = 0; i < token.text.size(); ++i) {
        if (lower(name[pos + i]) != lower(token.text[i])) return false;
      }
      return match(tokens, index + 1, name, pos + token.text.size(), f);
    }
    case Token::digits: {
      const size_t count = static_cast<size_t>(token.count);
      // A longer run of digits is fine: in "IMG20210304101112.jpg" the year takes 2021 and leaves
      // the other ten digits to the tokens after it.
      if (digits_from(name, pos) < count) return false;
      set_field(f, token.field, number_at(name, pos, count));
      return match(tokens, index + 1, name, pos + count, f);
    }
    case Token::number: {
      // Takes the longest run first and gives back one digit at a time until the rest of the
      // pattern fits; at least one digit must remain.
      for (size_t count = digits_from(name, pos); count >= 1; --count) {
        if (match(tokens, index + 1, name, pos + count, f)) return true;
      }
      return false;
    }
    case Token::hour12: {
      // Two digits are tried before one, so "12.02.03 AM" reads 12, while "1.02.03 PM" has only
      // one digit to take. A retry overwrites the hour set before.
      for (size_t count = std::min<size_t>(2, digits_from(name, pos)); count >= 1; --count) {
        set_field(f, token.field, number_at(name, pos, count));
        if (match(tokens, index + 1, name, pos + count, f)) return true;
      }
      return false;
    }
    case Token::am_pm: {
      if (name.size() - pos < 2 || lower(name[pos + 1]) != 'm') return false;
      const char half = lower(name[pos]);
      if (half != 'a' && half != 'p') return false;
      f.pm = half == 'p';
      return match(tokens, index + 1, name, pos + 2, f);
    }
    case Token::space: {
      const size_t length = space_at(name, pos);
      return length > 0 && match(tokens, index + 1, name, pos + length, f);
    }
    case Token::any: {
      // A closing {*} accepts whatever is left, so extensions and suffixes such as "(1)" or "_HDR"
      // need no rows of their own.
      if (index + 1 == tokens.size()) return true;
      for (size_t at = pos; at <= name.size(); ++at) {
        if (match(tokens, index + 1, name, at, f)) return true;
      }
      return false;
    }
  }
  return false;
}

// 2000 and 2024 are leap years, 1900 and 2023 are not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be within 1 to 12.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

std::optional<LocalTime> real_time(const Fields& f) {
  // The month is tested first because days_in_month may only be called with a valid one.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month)) return std::nullopt;
  int hour = f.hour;
  if (f.hour12 >= 0) {
    if (f.hour12 < 1 || f.hour12 > 12) return std::nullopt;
    // 12 counts as 0 before the half day is added: 12 AM gives 0, 1 AM gives 1, 12 PM gives 12 and
    // 1 PM gives 13.
    hour = f.hour12 % 12 + (f.pm ? 12 : 0);
  }
  if (hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  LocalTime t;
  t.year = f.year;
  t.month = f.month;
  t.day = f.day;
  t.hour = hour;
  t.minute = f.minute;
  t.second = f.second;
  return t;
}

// The tuple holds references, so both times must outlive the comparison. Fractions of a second
// take no part in it.
auto order_key(const LocalTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }

}  // namespace

std::optional<CaptureDate> file_name_date(std::string_view name, const LocalTime& latest) {
  for (const CompiledPattern& pattern : compiled_patterns()) {
    // Fresh for each row, so numbers left by a failed match cannot leak into the next one.
    Fields fields;
    if (!match(pattern.tokens, 0, name, 0, fields)) continue;
    if (!pattern.has_time) fields.hour = fields.minute = fields.second = 0;
    std::optional<LocalTime> time = real_time(fields);
    // "WhatsApp Image 2023-05-12 at 25.02.03.jpeg" fits the 24-hour row but has no real hour; the
    // search goes on and the day-only row gives 2023-05-12 00:00:00.
    if (!time) continue;
    // Conversion comes before the range check, so the limits apply to local time:
    // "PXL_19900101_020000.jpg" five hours west of UTC becomes 1989-12-31 21:00:00 and is refused.
    if (pattern.utc) time = local_time_from_epoch(epoch_from_utc(*time));
    if (time->year < kEarliestNameYear || order_key(*time) > order_key(latest)) continue;
    return CaptureDate{*time, kFileNameLabel};
  }
  return std::nullopt;
}

std::optional<CaptureDate> file_name_date(std::string_view name) {
  // The clock is moved to the last second of the day reached, so the hour of the call does not
  // matter: on 10 May at 08:00 the limit is 11 May 23:59:59.
  LocalTime latest = local_time_from_epoch(static_cast<int64_t>(std::time(nullptr)) + 24 * 60 * 60);
  latest.hour = 23;
  latest.minute = 59;
  latest.second = 59;
  return file_name_date(name, latest);
}

}  // namespace plimber
