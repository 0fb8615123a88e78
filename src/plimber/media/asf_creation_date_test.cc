/*
 * Checks the ASF date on one real WMV file and on copies of it with single fields overwritten.
 * file_properties_at finds the object by its GUID, and the field offsets count from there, so the
 * edits do not depend on where the fixture keeps it.
 */
#include "plimber/media/asf_creation_date.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plimber/media/media_test_support.h"

namespace plimber {
namespace {

using media_test::media_fixtures;
using media_test::ScopedTimeZone;

// The File Properties object of the fixture and the offsets of its fields.
constexpr unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr size_t kCreationDate = 24 + 24, kFlags = 24 + 64;

size_t file_properties_at(const std::string& bytes) {
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(kFileProperties), 16));
  EXPECT_NE(at, std::string::npos);
  return at;
}

TEST(AsfCreationDate, TheFilePropertiesDateIsUtcInTheLocalZone) {
  const std::string wmv = media_test::read_text(media_fixtures() / "formats" / "creation-date.wmv");
  // The sign in a POSIX zone string is reversed: JST-9 is nine hours ahead of UTC, so 03:04:05
  // becomes 12:04:05.
  ScopedTimeZone zone("JST-9");  // 2010-01-02T03:04:05Z
  EXPECT_EQ(asf_header_creation_date(wmv), (CaptureDate{{2010, 1, 2, 12, 4, 5}, "asf_creation_date"}));
}

TEST(AsfCreationDate, ABroadcastFileAZeroDateOrADamagedHeaderHasNone) {
  const std::string wmv = media_test::read_text(media_fixtures() / "formats" / "creation-date.wmv");
  const size_t at = file_properties_at(wmv);
  std::string broadcast = wmv;
  // The flags are little-endian, so their lowest bit is in the first byte; the other flags stay as
  // they were.
  broadcast[at + kFlags] = static_cast<char>(broadcast[at + kFlags] | 1);
  std::string zero = wmv;
  std::memset(zero.data() + at + kCreationDate, 0, 8);
  std::string oversized_object = wmv;
  // The object's size follows its 16-byte GUID; all ones exceeds what is left of any header.
  std::memset(oversized_object.data() + at + 16, 0xFF, 8);
  std::string before_1900 = wmv;  // 1601 + a year
  const uint64_t a_year = 365ull * 24 * 3600 * 10000000;
  std::memcpy(before_1900.data() + at + kCreationDate, &a_year, 8);
  for (const std::string* bytes : {&broadcast, &zero, &oversized_object, &before_1900}) {
    EXPECT_EQ(asf_header_creation_date(*bytes), std::nullopt);
  }
  // Ends in the middle of the date: 52 bytes of the object remain, fewer than its stated size, so
  // the walk refuses it before reading a field.
  EXPECT_EQ(asf_header_creation_date(wmv.substr(0, at + kCreationDate + 4)), std::nullopt);
  EXPECT_EQ(asf_header_creation_date(""), std::nullopt);
  EXPECT_EQ(asf_header_creation_date(std::string(64, '\0')), std::nullopt);
}

}  // namespace
}  // namespace plimber
