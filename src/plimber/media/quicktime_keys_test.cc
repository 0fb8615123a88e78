/*
 * Checks the readers of metadata keys and creation times on fixture movies, on meta contents built
 * in memory and on whole files written to a temporary folder. The small builders make big-endian
 * boxes and join them into one well-formed meta, which the damage test then breaks one field at a
 * time. Named damages must give nothing, while a cut may still give the right text and random
 * bytes need only let the call return. The last test wraps hand-made movie headers in the smallest
 * movie that opens.
 */
#include "plimber/media/quicktime_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "plimber/media/content_identifier.h"
#include "plimber/media/media_test_support.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

using media_test::media_fixtures;

const std::string kKey = "com.apple.quicktime.content.identifier";
const std::string kSame = "4E1F2B3C-5D6E-4F70-8192-A3B4C5D6E7F8";

// Highest byte first, as the reader's be32 expects: u32(32) gives the bytes 00 00 00 20.
std::string u32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// The size counts the 8-byte header too: a "data" box holding type, locale and "Apple" has 13
// bytes of contents and a size of 21.
std::string box(const std::string& type, const std::string& contents) {
  return u32(uint32_t(8 + contents.size())) + type + contents;
}

// A moov/meta's contents as iPhones write them: hdlr, keys, ilst (values by key index).
std::string meta_contents(const std::string& value) {
  // Two keys, so kKey gets index 2 and is found only by stepping over the first entry by its size
  // of 32 (8 + 24 bytes of name).
  const std::string keys = u32(0) + u32(2) + u32(8 + 24) + "mdta" + "com.apple.quicktime.make" +
                           u32(uint32_t(8 + kKey.size())) + "mdta" + kKey;
  // Type 1 marks UTF-8 text, the one type the reader accepts; the next four bytes are the locale.
  const std::string data = box("data", u32(1) + u32(0) + value);
  return box("hdlr", std::string(24, '\0')) + box("keys", keys) +
         box("ilst", box(u32(1), box("data", u32(1) + u32(0) + "Apple")) + box(u32(2), data));
}

TEST(QuicktimeKeys, ReadsTheContentIdentifierOfAMovie) {
  EXPECT_EQ(quicktime_key_value(media_fixtures() / "items/live-id-same.mov", kKey), kSame);
  // A movie with other keys but not this one gives nothing rather than another key's value.
  EXPECT_EQ(quicktime_key_value(media_fixtures() / "items/live.mov", kKey), std::nullopt);
  // The movie's other keys are read by the same way.
  EXPECT_EQ(quicktime_key_value(media_fixtures() / "items/live.mov", "com.apple.quicktime.creationdate"),
            "2024-01-01T00:00:01+0000");
  EXPECT_EQ(quicktime_key_value_in_meta(meta_contents(kSame), kKey), kSame);
  // The ISO form of meta (version and flags first) is read too.
  EXPECT_EQ(quicktime_key_value_in_meta(u32(0) + meta_contents(kSame), kKey), kSame);
}

// Each file's identifier, by its kind: the photo's from its maker note (JPEG and HEIC alike).
TEST(QuicktimeKeys, ContentIdentifiersOfThePhotoAndItsClips) {
  struct Case {
    const char* file;
    std::optional<std::string> identifier;
  };
  const Case cases[] = {
      {"items/live-id.heic", kSame},
      {"items/live-id.jpg", kSame},
      {"items/live-id-same.mov", kSame},
      {"items/live-id-other.mov", "0A1B2C3D-4E5F-4607-8899-AABBCCDDEEFF"},
      {"items/live.heic", std::nullopt},
      {"items/live.mov", std::nullopt},
      {"items/live.aae", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(content_identifier(media_fixtures() / c.file), c.identifier) << c.file;
}

TEST(QuicktimeKeys, DamagedOrHostileBoxesGiveNothing) {
  const std::string good = meta_contents(kSame);
  struct Case {
    const char* what;
    std::string meta;
  };
  // Overwrites bytes of a copy in place, so its length and the other boxes' sizes stay the same. A
  // negative skip wraps around as size_t and the addition wraps back: -4 from a box's type lands
  // on its size field.
  auto patched = [&](const std::string& after, size_t skip, const std::string& bytes) {
    return std::string(good).replace(good.find(after) + skip, bytes.size(), bytes);
  };
  // Each case stops the reader at another check. In the third, -8 from "data" passes over that
  // box's size to the item's type, which turns index 2 into 3, so no value matches the key.
  const Case cases[] = {
      {"a box larger than its parent", patched("keys", -4, u32(0xFFFFFFF0))},
      {"a box smaller than its header", patched("ilst", -4, u32(3))},
      {"the value under another key's index", patched("data" + u32(1) + u32(0) + kSame, -8, u32(3))},
      {"a key larger than the keys box", patched("mdtacom.apple.quicktime.make", -4, u32(0x7FFFFFFF))},
      {"a key of another namespace", patched("mdtacom.apple.quicktime.content", 0, "udta")},
      {"a value of another type", patched(kSame, -8, u32(0x15))},
      {"an empty value", meta_contents("")},
      {"no ilst", good.substr(0, good.find("ilst") - 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(quicktime_key_value_in_meta(c.meta, kKey), std::nullopt) << c.what;
  // Cuts at every length; any text found must be the start of the true value, never bytes from
  // elsewhere.
  for (size_t length = 0; length < good.size(); ++length) {
    const auto found = quicktime_key_value_in_meta(good.substr(0, length), kKey);
    if (found) {
      EXPECT_EQ(kSame.substr(0, found->size()), *found) << length;
    }
  }
  // The fixed seed makes the same damage on each run. The result is dropped because a changed byte
  // may fall in the value itself, so no one answer is right.
  std::mt19937 random(23);
  for (int round = 0; round < 5000; ++round) {
    std::string meta = good;
    for (int n = 0; n < 4; ++n) meta[random() % meta.size()] = char(random());
    quicktime_key_value_in_meta(meta, kKey);
  }

  // Whole files: boxes whose sizes lie, a file cut anywhere.
  nolika_test::TempFolder temp;
  const std::string movie = nolika_test::read_file(media_fixtures() / "items/live-id-same.mov");
  // In turn: a 64-bit size far past the end, a moov reaching to the end with nothing in it, a size
  // below the 8-byte header, and a first box larger than the file.
  for (const std::string& bytes : {u32(1) + "ftyp" + std::string(8, '\xFF'), u32(0) + "moov", u32(7) + "moov" + movie,
                                   std::string(movie).replace(0, 4, u32(0xFFFFFFFF))})
    EXPECT_EQ(quicktime_key_value(nolika_test::write_file(temp / "bad.mov", bytes), kKey), std::nullopt);
  // A found value must be whole here, since a box whose stated size runs past the end of the file
  // is refused before its contents are read.
  for (size_t length = 0; length < movie.size(); length += 97) {
    const auto found = quicktime_key_value(nolika_test::write_file(temp / "cut.mov", movie.substr(0, length)), kKey);
    if (found) {
      EXPECT_EQ(*found, kSame) << length;
    }
  }
}

// The movie header's creation time as libav's demuxer reports it: counted from 1904, 64 bits in
// version 1, zero for none, and a version-0 count below 1970 taken as counted from 1970.
TEST(QuicktimeKeys, ReadsTheMovieHeadersCreationTime) {
  constexpr uint32_t k1904 = 2082844800;
  // Counted from 1904 this is 3797405110, which still fits in the 32 bits of a version-0 header.
  constexpr uint32_t kMay2024 = 1714560310;  // 2024-05-01 10:45:10 UTC
  const auto u64 = [](uint64_t v) { return u32(uint32_t(v >> 32)) + u32(uint32_t(v)); };
  struct Case {
    const char* what;
    std::string mvhd;
    std::optional<int64_t> expected;
  };
  // Times start at byte 4, after version and flags. The count from 1970 is below k1904, so the
  // reader shifts it up and back down and it comes out unchanged. The cut header has 6 bytes where
  // 12 are needed.
  const Case cases[] = {
      {"version 0", u32(0) + u32(k1904 + kMay2024) + u32(0) + std::string(88, '\0'), kMay2024},
      {"version 1", u32(0x01000000) + u64(uint64_t{k1904} + kMay2024) + u64(0) + std::string(88, '\0'), kMay2024},
      {"zero", u32(0) + u32(0) + u32(0) + std::string(88, '\0'), std::nullopt},
      {"counted from 1970 by mistake", u32(0) + u32(kMay2024) + u32(0) + std::string(88, '\0'), kMay2024},
      {"cut short", u32(0) + u32(k1904 + kMay2024).substr(0, 2), std::nullopt},
  };
  nolika_test::TempFolder temp;
  for (const Case& c : cases) {
    const std::string movie = box("ftyp", "qt  " + u32(0)) + box("moov", box("mvhd", c.mvhd));
    const auto times = quicktime_times(nolika_test::write_file(temp / "movie.mov", movie));
    // A header without a usable time still gives a result with empty fields; only a missing moov,
    // checked at the end, gives no result at all.
    ASSERT_TRUE(times) << c.what;
    EXPECT_EQ(times->movie_header_utc, c.expected) << c.what;
    EXPECT_EQ(times->creation_date, std::nullopt) << c.what;
  }
  EXPECT_EQ(quicktime_times(media_fixtures() / "items/live.mov")->creation_date, "2024-01-01T00:00:01+0000");
  EXPECT_EQ(quicktime_times(nolika_test::write_file(temp / "no-moov.mov", box("ftyp", "qt  "))), std::nullopt);
}

}  // namespace
}  // namespace plimber
