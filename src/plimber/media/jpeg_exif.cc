#include "plimber/media/jpeg_exif.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plimber/common/file_handle.h"

namespace plimber {

namespace {

// The segments before the picture data lie within the first megabytes of any real JPEG.
constexpr size_t kLargestOffset = 16 << 20;
constexpr size_t kFirstRead = 64 << 10;
constexpr int kMostSegments = 512;

// The bytes of [offset, offset + size) of the file, read into `buffer` as needed; false past the
// end of the file or on a read failure.
class SegmentReader {
 public:
  explicit SegmentReader(int fd) : fd_(fd) {}

  bool ensure(size_t offset, size_t size) {
    const size_t end = offset + size;
    if (end <= bytes_.size()) return true;
    if (end > kLargestOffset + (1 << 16) || eof_) return false;
    size_t want = std::max(end, bytes_.empty() ? kFirstRead : bytes_.size() * 2);
    const size_t have = bytes_.size();
    bytes_.resize(want);
    size_t done = have;
    while (done < want) {
      const ssize_t n = ::pread(fd_, bytes_.data() + done, want - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // A short read of a regular file is its end (one that is not only makes the image reader
      // take the slower way): no second read to learn it.
      if (n <= 0 || static_cast<size_t>(n) < want - done) eof_ = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
      if (eof_) break;
    }
    bytes_.resize(done);
    return end <= bytes_.size();
  }
  unsigned char at(size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
  std::string slice(size_t offset, size_t size) const { return bytes_.substr(offset, size); }

 private:
  int fd_;
  std::string bytes_;
  bool eof_ = false;
};

}  // namespace

std::optional<std::string> jpeg_exif_block(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  SegmentReader file(fd.get());
  if (!file.ensure(0, 2) || file.at(0) != 0xFF || file.at(1) != 0xD8) return std::nullopt;
  size_t pos = 2;
  for (int segment = 0; segment < kMostSegments && pos < kLargestOffset; ++segment) {
    if (!file.ensure(pos, 2) || file.at(pos) != 0xFF) return std::nullopt;
    const unsigned char marker = file.at(pos + 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    // Start of scan or end of image: the segments are over. Standalone markers carry no length.
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (!file.ensure(pos + 2, 2)) return std::nullopt;
    const size_t length = (static_cast<size_t>(file.at(pos + 2)) << 8) | file.at(pos + 3);
    if (length < 2) return std::nullopt;
    if (marker == 0xE1 && length >= 8 && file.ensure(pos + 4, length - 2)) {
      static constexpr char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
      const std::string head = file.slice(pos + 4, 6);
      if (std::memcmp(head.data(), kExif, 6) == 0) return file.slice(pos + 10, length - 8);
    }
    pos += 2 + length;
  }
  return std::nullopt;
}

}  // namespace plimber
