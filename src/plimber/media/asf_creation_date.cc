/*
 * Finds the creation date by walking the objects of an ASF header. asf_creation_date reads the
 * first 30 bytes, takes the header's size from them, reads that much and passes it to
 * asf_header_creation_date. The walk goes from object to object by their sizes until it meets File
 * Properties, whose date becomes local time. The walk checks sizes against the bytes it really
 * has, because a read may end early and callers may pass bytes directly.
 */
#include "plimber/media/asf_creation_date.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plimber/common/file_handle.h"
#include "plimber/media/metadata_time.h"

namespace plimber {

namespace {

// GUIDs as they lie in the file.
constexpr unsigned char kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// Header object: GUID, size, object count, two reserved bytes.
constexpr size_t kHeaderObjectSize = 30;
// A GUID of 16 bytes and a size of 8; that size counts these 24 bytes too.
constexpr size_t kObjectHeaderSize = 24;
// File Properties: file id (16), file size (8), creation date (8), packets (8), play and send
// durations (8 + 8), preroll (8), flags (4).
constexpr size_t kCreationDateAt = kObjectHeaderSize + 24;
constexpr size_t kFlagsAt = kObjectHeaderSize + 64;
constexpr uint32_t kBroadcastFlag = 1;
// 100-nanosecond units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeToUnix = 116444736000000000;
constexpr size_t kLargestHeaderRead = 4 << 20;

// Goes from the last byte to the first, so the highest byte is shifted furthest. The caller makes
// sure that at + count lies within bytes, and count is at most 8.
uint64_t little_endian(std::string_view bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool guid_at(std::string_view bytes, size_t at, const unsigned char (&guid)[16]) {
  return bytes.size() >= at + 16 && std::memcmp(bytes.data() + at, guid, 16) == 0;
}

}  // namespace

std::optional<CaptureDate> asf_header_creation_date(std::string_view bytes) {
  if (!guid_at(bytes, 0, kHeaderObject) || bytes.size() < kHeaderObjectSize) return std::nullopt;
  const uint64_t header_size = little_endian(bytes, 16, 8);
  // A header cut short is still walked as far as its bytes go.
  const size_t end = header_size < bytes.size() ? static_cast<size_t>(header_size) : bytes.size();
  size_t at = kHeaderObjectSize;
  while (at + kObjectHeaderSize <= end) {
    const uint64_t size = little_endian(bytes, at + 16, 8);
    // A size below 24 could stall the walk, as zero would leave it in place. Comparing with end -
    // at cannot overflow, while at + size could; the loop condition keeps end - at from going
    // below zero.
    if (size < kObjectHeaderSize || size > end - at) return std::nullopt;
    if (guid_at(bytes, at, kFilePropertiesObject)) {
      if (size < kFlagsAt + 4) return std::nullopt;
      if (little_endian(bytes, at + kFlagsAt, 4) & kBroadcastFlag) return std::nullopt;
      const uint64_t file_time = little_endian(bytes, at + kCreationDateAt, 8);
      // The upper limit keeps the cast from turning negative and the subtraction below from
      // overflowing.
      if (file_time == 0 || file_time > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      // For example, 129068750450000000 less the offset is 12624014450000000, or 1262401445
      // seconds: 2010-01-02T03:04:05Z.
      const int64_t seconds = (static_cast<int64_t>(file_time) - kFileTimeToUnix) / 10000000;
      const LocalTime local = local_time_from_epoch(seconds);
      if (local.year < kEarliestCaptureYear) return std::nullopt;
      return CaptureDate{local, "asf_creation_date"};
    }
    at += static_cast<size_t>(size);
  }
  return std::nullopt;
}

std::optional<CaptureDate> asf_creation_date(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // The header object's own size says how much to read.
  std::string bytes(kHeaderObjectSize, '\0');
  if (::pread(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return std::nullopt;
  if (!guid_at(bytes, 0, kHeaderObject)) return std::nullopt;
  const uint64_t header_size = little_endian(bytes, 16, 8);
  // Checked before the resize, as the size comes from the file and decides how much memory is
  // taken.
  if (header_size < kHeaderObjectSize || header_size > kLargestHeaderRead) return std::nullopt;
  bytes.resize(static_cast<size_t>(header_size));
  size_t done = 0;
  // pread may return less than asked for or be interrupted, so reading goes on until the header is
  // full, the file ends or an error comes.
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Drops the part that was not read, so its zero filling is not parsed as objects.
  bytes.resize(done);
  return asf_header_creation_date(bytes);
}

}  // namespace plimber
