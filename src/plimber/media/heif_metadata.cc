#include "plimber/media/heif_metadata.h"

#include <fcntl.h>
#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "plimber/common/file_handle.h"

namespace plimber {

namespace {

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

std::string block(const heif_image_handle* handle, heif_item_id id) {
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size == 0) return {};
  std::string data(size, '\0');
  if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) return {};
  return data;
}

// An EXIF item starts with the big-endian distance from its fifth byte to the TIFF header.
std::string tiff_part(const std::string& item) {
  if (item.size() < 4) return {};
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(item[i])); };
  const uint64_t offset = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (offset >= item.size() - 4) return {};
  return item.substr(4 + offset);
}

// The file as libheif reads it. Its own file reader asks a std::ifstream for the position before
// nearly every box field, an lseek each: thousands of system calls for one photo. This one keeps
// the position itself and reads through a buffer with pread. As with libheif's reader, the length
// is taken once at the start, and a read or seek past it fails.
class BufferedFileReader {
 public:
  explicit BufferedFileReader(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st;
    if (fd_.get() >= 0 && ::fstat(fd_.get(), &st) == 0) length_ = st.st_size;
  }

  bool is_open() const { return fd_.get() >= 0 && length_ >= 0; }

  static const heif_reader* functions() {
    static const heif_reader reader{1, &BufferedFileReader::get_position, &BufferedFileReader::read,
                                    &BufferedFileReader::seek, &BufferedFileReader::wait_for_file_size};
    return &reader;
  }

 private:
  static constexpr int64_t kBufferSize = 64 * 1024;

  static BufferedFileReader& of(void* userdata) { return *static_cast<BufferedFileReader*>(userdata); }

  static int64_t get_position(void* userdata) { return of(userdata).position_; }

  static int read(void* data, size_t size, void* userdata) { return of(userdata).read_into(data, size) ? 0 : -1; }

  static int seek(int64_t position, void* userdata) {
    BufferedFileReader& self = of(userdata);
    if (position < 0 || position > self.length_) return -1;
    self.position_ = position;
    return 0;
  }

  static heif_reader_grow_status wait_for_file_size(int64_t target_size, void* userdata) {
    return target_size > of(userdata).length_ ? heif_reader_grow_status_size_beyond_eof
                                              : heif_reader_grow_status_size_reached;
  }

  // Every byte from `offset` into `out`, going on after short reads; false if the file ends first.
  bool pread_all(char* out, int64_t size, int64_t offset) const {
    while (size > 0) {
      const ssize_t n = ::pread(fd_.get(), out, static_cast<size_t>(size), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      size -= n;
      offset += n;
    }
    return true;
  }

  bool read_into(void* data, size_t size) {
    if (size > static_cast<uint64_t>(length_ - position_)) return false;
    char* out = static_cast<char*>(data);
    auto wanted = static_cast<int64_t>(size);
    while (wanted > 0) {
      const bool buffered = position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_;
      if (!buffered) {
        if (wanted >= kBufferSize) {
          // A large block goes straight to its caller.
          if (!pread_all(out, wanted, position_)) return false;
          position_ += wanted;
          return true;
        }
        buffer_.resize(static_cast<size_t>(kBufferSize));
        const int64_t fill = std::min(kBufferSize, length_ - position_);
        buffer_length_ = 0;
        if (!pread_all(buffer_.data(), fill, position_)) return false;
        buffer_start_ = position_;
        buffer_length_ = fill;
      }
      const int64_t at = position_ - buffer_start_;
      const int64_t n = std::min(wanted, buffer_length_ - at);
      std::memcpy(out, buffer_.data() + at, static_cast<size_t>(n));
      out += n;
      wanted -= n;
      position_ += n;
    }
    return true;
  }

  UniqueFd fd_;
  int64_t length_ = -1;
  int64_t position_ = 0;
  std::vector<char> buffer_;
  int64_t buffer_start_ = 0;
  int64_t buffer_length_ = 0;
};

}  // namespace

HeifMetadata heif_metadata(const std::filesystem::path& path) {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });

  HeifMetadata result;
  try {
    // Declared first: the context reads through it until the context is freed.
    BufferedFileReader file(path);
    if (!file.is_open()) return result;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return result;
    if (heif_context_read_from_reader(context.get(), BufferedFileReader::functions(), &file, nullptr).code !=
        heif_error_Ok)
      return result;
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok ||
        !raw_handle) {
      return result;
    }
    std::unique_ptr<const heif_image_handle, HandleRelease> handle(raw_handle);

    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    if (count <= 0) return result;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
      const char* type = heif_image_handle_get_metadata_type(handle.get(), ids[i]);
      const char* content_type = heif_image_handle_get_metadata_content_type(handle.get(), ids[i]);
      if (result.exif.empty() && type && std::strcmp(type, "Exif") == 0) {
        result.exif = tiff_part(block(handle.get(), ids[i]));
      } else if (result.xmp.empty() && type && std::strcmp(type, "mime") == 0 && content_type &&
                 std::strcmp(content_type, "application/rdf+xml") == 0) {
        result.xmp = block(handle.get(), ids[i]);
      }
    }
  } catch (...) {
    // libheif is C underneath, but its C++ core may still throw (std::bad_alloc) on damaged files.
  }
  return result;
}

}  // namespace plimber
