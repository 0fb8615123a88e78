// Reading an HTTP Range request header against a file of known size. One range is served as a
// 206; a header that is not a byte range, or asks for several ranges, is ignored and the whole
// file is served (both allowed by HTTP); a range that starts past the end is unsatisfiable (416).
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvena {

struct ByteRange {
  enum class Kind { whole, partial, unsatisfiable };
  Kind kind = Kind::whole;
  uint64_t first = 0;   // first byte served
  uint64_t length = 0;  // bytes served (the whole size for Kind::whole)
};

ByteRange parse_byte_range(std::optional<std::string_view> header, uint64_t size);

// "bytes first-last/size" for a partial answer, "bytes */size" for an unsatisfiable one.
std::string content_range_value(const ByteRange& range, uint64_t size);

}  // namespace sorvena
