/*
 * Runs the Range parser over a table of headers and file sizes, then over a file too large for
 * 32-bit offsets. The table checks the chosen bytes and, where the answer carries one, the
 * Content-Range text.
 */
#include "native/asset/byte_range.h"

#include <gtest/gtest.h>

namespace sorvena {
namespace {

using Kind = ByteRange::Kind;

// One row: the header and size going in, then the expected range. content_range is not compared
// for whole rows.
struct RangeCase {
  const char* header;  // nullptr: no Range header
  uint64_t size;
  Kind kind;
  uint64_t first;
  uint64_t length;
  const char* content_range;  // for partial and unsatisfiable answers
};

TEST(ByteRange, Table) {
  const RangeCase cases[] = {
      {nullptr, 1000, Kind::whole, 0, 1000, ""},
      {"bytes=0-99", 1000, Kind::partial, 0, 100, "bytes 0-99/1000"},
      {"bytes=0-0", 1000, Kind::partial, 0, 1, "bytes 0-0/1000"},
      {"bytes=500-", 1000, Kind::partial, 500, 500, "bytes 500-999/1000"},
      {"bytes=900-5000", 1000, Kind::partial, 900, 100, "bytes 900-999/1000"},  // end clipped
      {"bytes=-100", 1000, Kind::partial, 900, 100, "bytes 900-999/1000"},
      {"bytes=-5000", 1000, Kind::partial, 0, 1000, "bytes 0-999/1000"},  // suffix longer than file
      {"bytes=999-", 1000, Kind::partial, 999, 1, "bytes 999-999/1000"},
      {" BYTES = 10 - 19 ", 1000, Kind::partial, 10, 10, "bytes 10-19/1000"},
      {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0, "bytes */1000"},  // starts at the end
      {"bytes=2000-3000", 1000, Kind::unsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=0-", 0, Kind::unsatisfiable, 0, 0, "bytes */0"},  // nothing to serve in an empty file
      {"bytes=-10", 0, Kind::unsatisfiable, 0, 0, "bytes */0"},
      // Not a single byte range: ignored, the whole file is served.
      {"bytes=0-1,5-6", 1000, Kind::whole, 0, 1000, ""},
      {"items=0-10", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=10-5", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=abc-", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=-", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=5", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=+5-10", 1000, Kind::whole, 0, 1000, ""},
      {"bytes=99999999999999999999-", 1000, Kind::whole, 0, 1000, ""},  // overflows 64 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "(none)");
    // A string_view must not be built from a null pointer, so a missing header is turned into
    // nullopt first.
    auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
    ByteRange range = parse_byte_range(header, c.size);
    EXPECT_EQ(range.kind, c.kind);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.length, c.length);
    // A whole answer has no Content-Range, and content_range_value would format it like an
    // unsatisfiable one.
    if (c.kind != Kind::whole) {
      EXPECT_EQ(content_range_value(range, c.size), c.content_range);
    }
  }
}

TEST(ByteRange, LargeFilesBeyondFourGigabytes) {
  const uint64_t size = 6'000'000'000ULL;
  // The start lies above 4294967296, so cutting it to 32 bits would give 705032704 instead.
  ByteRange range = parse_byte_range("bytes=5000000000-", size);
  EXPECT_EQ(range.kind, Kind::partial);
  // The open end becomes 5999999999, and 5999999999 - 5000000000 + 1 is one billion.
  EXPECT_EQ(range.length, 1'000'000'000ULL);
  EXPECT_EQ(content_range_value(range, size), "bytes 5000000000-5999999999/6000000000");
}

}  // namespace
}  // namespace sorvena
