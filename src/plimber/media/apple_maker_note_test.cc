/*
 * Builds small TIFF blocks in memory and checks what apple_content_identifier finds in them. Order
 * turns integers into bytes, maker_note wraps an identifier in a note and tiff_with wraps that
 * note in a block, so the two layers can differ in byte order. The first test reads whole blocks,
 * the second patches, cuts or scrambles one good block. The offsets patched there hold only while
 * both builders keep their layout.
 */
#include "plimber/media/apple_maker_note.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "plimber/media/jpeg_exif.h"
#include "plimber/media/media_test_support.h"

namespace plimber {
namespace {

using media_test::media_fixtures;

const std::string kIdentifier = "4E1F2B3C-5D6E-4F70-8192-A3B4C5D6E7F8";

// Integers in one byte order.
struct Order {
  bool big;
  std::string u16(uint16_t v) const {
    return big ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
  }
  std::string u32(uint32_t v) const {
    return big ? u16(uint16_t(v >> 16)) + u16(uint16_t(v)) : u16(uint16_t(v)) + u16(uint16_t(v >> 16));
  }
  std::string entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) const {
    return u16(tag) + u16(type) + u32(count) + u32(value);
  }
};

// An iPhone's maker note: header, version, byte order, then an IFD of one string entry.
std::string maker_note(const Order& o, const std::string& identifier, uint16_t tag = 0x0011, uint16_t type = 2) {
  // The closing NUL is part of the value and of its count: the 36 characters of kIdentifier give a
  // count of 37.
  const std::string value = identifier + '\0';
  // The value's offset counts from the note's start: 12 bytes of header and version and 2 of byte
  // order make 14, then 2 for the entry count, 12 for the entry and 4 for the next-IFD link, so
  // the string lies at 32.
  return std::string("Apple iOS\0\0\x01", 12) + (o.big ? "MM" : "II") + o.u16(1) +
         o.entry(tag, type, uint32_t(value.size()), 14 + 2 + 12 + 4) + o.u32(0) + value;
}

// A TIFF block: IFD0 with the Exif pointer, the Exif IFD with the maker note.
std::string tiff_with(const Order& o, const std::string& note) {
  // Each IFD here takes 2 + 12 + 4 = 18 bytes, which puts the Exif IFD at 26 and the note at 44.
  const uint32_t ifd0 = 8, exif_ifd = ifd0 + 2 + 12 + 4, note_at = exif_ifd + 2 + 12 + 4;
  return std::string(o.big ? "MM" : "II") + o.u16(42) + o.u32(ifd0) + o.u16(1) + o.entry(0x8769, 4, 1, exif_ifd) +
         o.u32(0) + o.u16(1) + o.entry(0x927c, 7, uint32_t(note.size()), note_at) + o.u32(0) + note;
}

TEST(AppleMakerNote, ReadsTheContentIdentifierInEitherByteOrder) {
  for (const bool tiff_big : {true, false})
    for (const bool note_big : {true, false}) {
      SCOPED_TRACE(std::to_string(tiff_big) + std::to_string(note_big));
      // The note states its own byte order, so a reader that carried the TIFF header's order into
      // it would fail the two mixed rounds.
      EXPECT_EQ(apple_content_identifier(tiff_with(Order{tiff_big}, maker_note(Order{note_big}, kIdentifier))),
                kIdentifier);
    }
  // The maker note exiftool wrote into the fixture photo, found through its Exif block.
  const auto block = jpeg_exif_block(media_fixtures() / "items/live-id.jpg");
  ASSERT_TRUE(block);
  EXPECT_EQ(apple_content_identifier(*block), kIdentifier);
  EXPECT_EQ(apple_content_identifier(*jpeg_exif_block(media_fixtures() / "items/pair.jpg")), std::nullopt);
}

TEST(AppleMakerNote, DamagedOrHostileDataGivesNothing) {
  const Order mm{true};
  const std::string good = tiff_with(mm, maker_note(mm, kIdentifier));
  // Overwrites as many bytes as it is given, so the block keeps its length and the other offsets
  // stay true.
  auto patched = [&](size_t at, const std::string& bytes) { return std::string(good).replace(at, bytes.size(), bytes); };
  // The note's only entry starts 16 bytes into the note, at 60; in an entry the count is at +4 and
  // the value or offset at +8.
  const size_t exif_ifd = 26, note_at = 44, note_entry = note_at + 16;
  struct Case {
    const char* what;
    std::string block;
  };
  // Several values are chosen to catch narrow arithmetic. A note offset of 0xFFFFFFFF plus the
  // note's 69 bytes is 68 in 32 bits, which would pass as inside the 113-byte block.
  const Case cases[] = {
      {"no TIFF header", "XX" + good.substr(2)},
      {"IFD0 past the end", patched(4, mm.u32(0xFFFFFFF0))},
      {"IFD0 claims more entries than fit", patched(8, mm.u16(400))},
      {"IFD0 claims a huge number of entries", patched(8, mm.u16(0xFFFF))},
      {"Exif pointer past the end", patched(18, mm.u32(uint32_t(good.size())))},
      {"maker note longer than the block", patched(exif_ifd + 2 + 4, mm.u32(0x7FFFFFFF))},
      {"maker note offset wraps around", patched(exif_ifd + 2 + 8, mm.u32(0xFFFFFFFF))},
      {"another maker's note", patched(note_at, "Nikon\0")},
      {"maker note of an unknown byte order", patched(note_at + 12, "XY")},
      {"identifier past the note's end", patched(note_entry + 8, mm.u32(0x1000))},
      {"identifier count past the note's end", patched(note_entry + 4, mm.u32(0xFFFFFFFF))},
      {"identifier of another type", tiff_with(mm, maker_note(mm, kIdentifier, 0x0011, 7))},
      {"no identifier tag", tiff_with(mm, maker_note(mm, kIdentifier, 0x0012))},
      {"an empty identifier", tiff_with(mm, maker_note(mm, ""))},
      {"control characters", tiff_with(mm, maker_note(mm, "ab\ncd"))},
      {"far too long", tiff_with(mm, maker_note(mm, std::string(300, 'A')))},
  };
  for (const Case& c : cases) EXPECT_EQ(apple_content_identifier(c.block), std::nullopt) << c.what;
  // Cut anywhere before its last byte, the block holds no whole identifier.
  for (size_t length = 0; length + 1 < good.size(); ++length)
    EXPECT_EQ(apple_content_identifier(good.substr(0, length)), std::nullopt) << length;
  // Bytes changed at random: an identifier or nothing, never a read outside the block (the
  // sanitizer build sees every byte read).
  std::mt19937 random(23);
  // The fixed seed makes a failing round repeatable. A changed byte may fall within the
  // identifier's text, so a found value is held only to its length limit, not to kIdentifier.
  for (int round = 0; round < 5000; ++round) {
    std::string block = good;
    for (int n = 0; n < 4; ++n) block[random() % block.size()] = char(random());
    const auto found = apple_content_identifier(block);
    if (found) {
      EXPECT_LE(found->size(), 128u);
    }
  }
}

}  // namespace
}  // namespace plimber
