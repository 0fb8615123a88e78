#include "plimber/media/motion_photo_xmp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "plimber/common/file_handle.h"

namespace plimber {

namespace {

constexpr size_t kFirstRead = 64 << 10;
constexpr size_t kLastSegmentStart = 256 << 10;
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};

// Up to `size` bytes at `offset`; fewer at the end of the file or on a read failure.
std::string read_at(int fd, size_t offset, size_t size) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

unsigned byte_at(const std::string& bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// "NameX" with X the value 1 as an attribute (="1", ='1') or an element (>1<).
bool flag_set(std::string_view xmp, std::string_view name) {
  for (size_t at = xmp.find(name); at != std::string_view::npos; at = xmp.find(name, at + 1)) {
    const std::string_view rest = xmp.substr(at + name.size());
    if (rest.substr(0, 3) == "=\"1" || rest.substr(0, 3) == "='1" || rest.substr(0, 3) == ">1<") return true;
  }
  return false;
}

}  // namespace

bool xmp_marks_motion_photo(std::string_view xmp) {
  return flag_set(xmp, "MotionPhoto") || flag_set(xmp, "MicroVideo");
}

bool is_motion_photo_jpeg(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  const std::string head = read_at(fd.get(), 0, kFirstRead);
  // `size` bytes at `at`: from the first read, or read on their own where they run past it.
  auto bytes_at = [&](size_t at, size_t size) {
    return at + size <= head.size() ? head.substr(at, size) : read_at(fd.get(), at, size);
  };
  if (head.size() < 4 || byte_at(head, 0) != 0xFF || byte_at(head, 1) != 0xD8) return false;
  size_t pos = 2;
  while (pos < kLastSegmentStart) {
    const std::string header = bytes_at(pos, 4);
    if (header.size() < 2 || byte_at(header, 0) != 0xFF) return false;
    const unsigned marker = byte_at(header, 1);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // the picture data: no more segments
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (header.size() < 4) return false;
    const size_t length = (static_cast<size_t>(byte_at(header, 2)) << 8) | byte_at(header, 3);
    if (length < 2) return false;
    if (marker == 0xE1 && length - 2 > kXmpHeader.size() &&
        bytes_at(pos + 4, kXmpHeader.size()) == kXmpHeader) {
      const std::string segment = bytes_at(pos + 4, length - 2);
      return segment.size() == length - 2 &&
             xmp_marks_motion_photo(std::string_view(segment).substr(kXmpHeader.size()));
    }
    pos += 2 + length;
  }
  return false;
}

}  // namespace plimber
