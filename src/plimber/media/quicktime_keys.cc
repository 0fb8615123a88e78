#include "plimber/media/quicktime_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "plimber/common/file_handle.h"

namespace plimber {

namespace {

constexpr uint64_t kLargestMeta = 1 << 20;
// Far more boxes than a movie's top level or moov holds; more is damage.
constexpr int kMostBoxes = 4096;
constexpr uint32_t kUtf8Type = 1;

uint32_t be32(std::string_view data, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

uint64_t be64(std::string_view data, size_t at) {
  return (static_cast<uint64_t>(be32(data, at)) << 32) | be32(data, at + 4);
}

bool read_at(int fd, uint64_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Box {
  std::string type;
  uint64_t start = 0;   // of its contents
  uint64_t size = 0;    // of its contents
};

// The box whose header is at `at` in the file, inside [at, end); nothing when its header does not
// fit or its size runs past `end`.
std::optional<Box> box_at(int fd, uint64_t at, uint64_t end) {
  std::string header;
  if (end - at < 8 || !read_at(fd, at, 8, header)) return std::nullopt;
  uint64_t size = be32(header, 0);
  uint64_t header_size = 8;
  if (size == 1) {
    std::string large;
    if (end - at < 16 || !read_at(fd, at + 8, 8, large)) return std::nullopt;
    size = be64(large, 0);
    header_size = 16;
  } else if (size == 0) {
    size = end - at;  // to the end of the enclosing space
  }
  if (size < header_size || size > end - at) return std::nullopt;
  return Box{header.substr(4, 4), at + header_size, size - header_size};
}

std::optional<Box> child(int fd, uint64_t start, uint64_t end, std::string_view type) {
  uint64_t at = start;
  for (int n = 0; n < kMostBoxes && at < end; ++n) {
    const std::optional<Box> box = box_at(fd, at, end);
    if (!box) return std::nullopt;
    if (box->type == type) return box;
    at = box->start + box->size;
  }
  return std::nullopt;
}

// The children of a box held in memory: type, contents.
struct Child {
  std::string_view type, contents;
};

std::optional<Child> child_in(std::string_view data, size_t& at) {
  if (data.size() - at < 8) return std::nullopt;
  const uint32_t size = be32(data, at);
  if (size < 8 || size > data.size() - at) return std::nullopt;
  Child found{data.substr(at + 4, 4), data.substr(at + 8, size - 8)};
  at += size;
  return found;
}

std::optional<std::string_view> find_child(std::string_view data, std::string_view type) {
  size_t at = 0;
  while (at < data.size()) {
    const std::optional<Child> box = child_in(data, at);
    if (!box) return std::nullopt;
    if (box->type == type) return box->contents;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> quicktime_key_value_in_meta(std::string_view meta, std::string_view key) {
  // QuickTime's meta has no version and flags; the ISO form does (four zero bytes first).
  if (meta.size() >= 12 && be32(meta, 0) == 0 && meta.substr(8, 4) == "hdlr") meta.remove_prefix(4);
  const std::optional<std::string_view> keys = find_child(meta, "keys");
  const std::optional<std::string_view> list = find_child(meta, "ilst");
  if (!keys || !list || keys->size() < 8) return std::nullopt;

  // keys: version and flags, count, then (size, namespace, name) per key; indices from 1.
  const uint32_t count = be32(*keys, 4);
  uint32_t index = 0;
  size_t at = 8;
  for (uint32_t n = 1; n <= count && at < keys->size(); ++n) {
    if (keys->size() - at < 8) return std::nullopt;
    const uint32_t size = be32(*keys, at);
    if (size < 8 || size > keys->size() - at) return std::nullopt;
    if (keys->substr(at + 4, 4) == "mdta" && keys->substr(at + 8, size - 8) == key) {
      index = n;
      break;
    }
    at += size;
  }
  if (index == 0) return std::nullopt;

  // ilst: one box per value, its type the key's index, holding a "data" box: type, locale, value.
  size_t item_at = 0;
  while (item_at < list->size()) {
    const std::optional<Child> item = child_in(*list, item_at);
    if (!item) return std::nullopt;
    if (be32(item->type, 0) != index) continue;
    const std::optional<std::string_view> data = find_child(item->contents, "data");
    if (!data || data->size() < 8 || be32(*data, 0) != kUtf8Type) return std::nullopt;
    if (data->size() == 8) return std::nullopt;
    return std::string(data->substr(8));
  }
  return std::nullopt;
}

namespace {

// Seconds from 1904-01-01, where QuickTime counts from, to 1970-01-01.
constexpr int64_t kQuickTimeEpoch = 2082844800;

// An open movie and its moov box.
struct Movie {
  UniqueFd fd;
  Box moov;
};

std::optional<Movie> open_movie(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const std::optional<Box> moov = child(fd.get(), 0, static_cast<uint64_t>(st.st_size), "moov");
  if (!moov) return std::nullopt;
  return Movie{std::move(fd), *moov};
}

// The contents of the movie's metadata box; empty when it has none (or one too large).
std::string meta_contents(const Movie& movie) {
  const int fd = movie.fd.get();
  const uint64_t end = movie.moov.start + movie.moov.size;
  // iPhones write moov/meta; ffmpeg and some editors moov/udta/meta.
  std::optional<Box> meta = child(fd, movie.moov.start, end, "meta");
  if (!meta) {
    const std::optional<Box> udta = child(fd, movie.moov.start, end, "udta");
    if (udta) meta = child(fd, udta->start, udta->start + udta->size, "meta");
  }
  std::string contents;
  if (!meta || meta->size > kLargestMeta || !read_at(fd, meta->start, static_cast<size_t>(meta->size), contents))
    return {};
  return contents;
}

std::optional<int64_t> movie_header_time(const Movie& movie) {
  const std::optional<Box> mvhd = child(movie.fd.get(), movie.moov.start, movie.moov.start + movie.moov.size, "mvhd");
  std::string head;
  if (!mvhd || mvhd->size < 12 || !read_at(movie.fd.get(), mvhd->start, 12, head)) return std::nullopt;
  int64_t time = 0;
  if (head[0] == 1) {
    const uint64_t wide = be64(head, 4);
    if (wide > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    time = static_cast<int64_t>(wide);
  } else {
    time = be32(head, 4);
    if (time > 0 && time < kQuickTimeEpoch) time += kQuickTimeEpoch;
  }
  if (time == 0) return std::nullopt;
  return time - kQuickTimeEpoch;
}

}  // namespace

std::optional<std::string> quicktime_key_value(const std::filesystem::path& path, std::string_view key) {
  const std::optional<Movie> movie = open_movie(path);
  if (!movie) return std::nullopt;
  const std::string meta = meta_contents(*movie);
  if (meta.empty()) return std::nullopt;
  return quicktime_key_value_in_meta(meta, key);
}

std::optional<QuickTimeTimes> quicktime_times(const std::filesystem::path& path) {
  const std::optional<Movie> movie = open_movie(path);
  if (!movie) return std::nullopt;
  QuickTimeTimes times;
  const std::string meta = meta_contents(*movie);
  if (!meta.empty()) times.creation_date = quicktime_key_value_in_meta(meta, "com.apple.quicktime.creationdate");
  times.movie_header_utc = movie_header_time(*movie);
  return times;
}

}  // namespace plimber
