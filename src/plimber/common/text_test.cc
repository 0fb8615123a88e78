/*
 * Checks UTF-8 repair, the printable form of outside text, Unicode lower-casing and trimming,
 * using tables or single calls with exact expected bytes. Nothing is shared between the tests and
 * no files are touched.
 */
#include "plimber/common/text.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

struct Utf8Case {
  std::string input;
  std::string expected;
};

TEST(SanitizeUtf8, ReplacesEachMaximalBadSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // The lengths of the bad cases show where decoding resumes: E2 82 is a valid start and gives one
  // replacement, while ED A0 80 already fails at its second byte, so the three bytes are replaced
  // singly. The NUL case passes its length, as a plain literal would end at the NUL.
  const Utf8Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"Ёлка 🎄", "Ёлка 🎄"},
      {"a\xFFz", "a" + r + "z"},                   // byte that never starts a sequence
      {"\xC3", r},                                 // truncated at the end
      {"\xE2\x82", r},                             // truncated three-byte sequence: one replacement
      {"\xE2\x82z", r + "z"},                      // truncated before an ASCII byte
      {"\xC0\xAF", r + r},                         // overlong encoding
      {"\xED\xA0\x80", r + r + r},                 // UTF-16 surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},         // beyond U+10FFFF
      {"\x80\x80", r + r},                         // lone continuation bytes
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.input;
}

TEST(PrintableText, ControlCharactersAndDelBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  // Only the escape byte of a colour code is replaced; the "[31m" after it is ordinary text and
  // stays. The last case shows that Cyrillic letters and quotation marks pass unchanged.
  const struct {
    std::string given, shown;
  } cases[] = {
      {"evil\nГотово: 5.jpg", "evil" + r + "Готово: 5.jpg"},
      {"line\rreturn.jpg", "line" + r + "return.jpg"},
      {"tab\there.jpg", "tab" + r + "here.jpg"},
      {"\x1b[31mred.jpg", r + "[31mred.jpg"},
      {"del\x7f.jpg", "del" + r + ".jpg"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"bad\xff.jpg", "bad" + r + ".jpg"},
      {"Фото «лето» 2024.heic", "Фото «лето» 2024.heic"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.given), c.shown) << c.given;
}

TEST(ToLowerUnicode, FollowsUnicodeRules) {
  EXPECT_EQ(to_lower_unicode("/DCIM/100APPLE/IMG_0001.HEIC"), "/dcim/100apple/img_0001.heic");
  EXPECT_EQ(to_lower_unicode("/Фото/ЁЖИК.JPG"), "/фото/ёжик.jpg");
  EXPECT_EQ(to_lower_unicode("ΣΟΦΙΑ"), "σοφια");  // root locale: no final-sigma context
  EXPECT_EQ(to_lower_unicode("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Trim, RemovesAsciiWhiteSpaceAtTheEnds) {
  // The space inside "label: x" stays, as only the ends are cut.
  EXPECT_EQ(trim(" \t\r\n label: x \n"), "label: x");
  EXPECT_EQ(trim_right("line \r\n"), "line");
  EXPECT_EQ(trim("   "), "");
}

}  // namespace
}  // namespace plimber
