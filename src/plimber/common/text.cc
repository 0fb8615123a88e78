/*
 * Repairs, lower-cases and trims byte strings that are meant to be UTF-8. Repair is the base of
 * the other Unicode helpers: printing and Unicode lower-casing run it first and then work on valid
 * text. The trimming, prefix, suffix and ASCII helpers look at plain bytes and repair nothing.
 */
#include "plimber/common/text.h"

#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace plimber {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

// Decodes by the Unicode "maximal subpart" rule: a broken sequence is replaced by one U+FFFD for
// the longest prefix that could have started a valid sequence, or for the single bad byte.
std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Stays 0 for the bytes 80 to C1 and F5 to FF, which cannot start a sequence and are replaced
    // one by one.
    size_t need = 0;
    // Range of the second byte only. E0 and F0 raise the lower end to bar overlong forms; ED and
    // F4 cut the upper end to bar surrogates and values beyond U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    size_t k = 1;
    if (need) {
      for (; k <= need && i + k < bytes.size(); ++k) {
        unsigned char b = static_cast<unsigned char>(bytes[i + k]);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) break;
      }
    }
    if (need && k == need + 1) {
      out.append(bytes.substr(i, k));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    // k is at least 1, so the loop moves on. For E2 82 "z" it stops at 2: one replacement covers
    // both bytes and "z" is read afresh.
    i += k;
  }
  return out;
}

std::string printable_text(std::string_view bytes) {
  const std::string clean = sanitize_utf8(bytes);
  std::string out;
  out.reserve(clean.size());
  // Testing single bytes is enough after the repair, since the bytes of a multi-byte character are
  // 0x80 or higher.
  for (const char c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      out.append("\xEF\xBF\xBD");
    else
      out.push_back(c);
  }
  return out;
}

std::string to_lower_unicode(std::string_view text) {
  std::string clean = sanitize_utf8(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(clean);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string trim_right(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && is_space(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The length test comes first because the unsigned subtraction would wrap round for a suffix
// longer than the text.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace plimber
