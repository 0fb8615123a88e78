#include "plimber/media/apple_maker_note.h"

#include <cstdint>

namespace plimber {

namespace {

constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kMakerNoteTag = 0x927c;
constexpr uint16_t kContentIdentifierTag = 0x0011;
constexpr uint16_t kAsciiType = 2;
constexpr std::string_view kAppleHeader{"Apple iOS\0", 10};
constexpr size_t kAppleIfdStart = 14;  // header, version (2 bytes), byte order (2 bytes)
// Far more entries than any real IFD holds; a count above it is damage.
constexpr uint16_t kMostEntries = 512;
// A UUID is 36 characters; anything much longer is no identifier.
constexpr uint32_t kLongestIdentifier = 128;

// Bytes of one byte order, every read checked against the data's end.
class Bytes {
 public:
  Bytes(std::string_view data, bool big_endian) : data_(data), big_(big_endian) {}

  std::optional<uint16_t> u16(size_t at) const {
    if (at > data_.size() || data_.size() - at < 2) return std::nullopt;
    const auto b0 = byte(at), b1 = byte(at + 1);
    return static_cast<uint16_t>(big_ ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  std::optional<uint32_t> u32(size_t at) const {
    const auto high = u16(big_ ? at : at + 2), low = u16(big_ ? at + 2 : at);
    if (!high || !low) return std::nullopt;
    return (static_cast<uint32_t>(*high) << 16) | *low;
  }
  std::string_view data() const { return data_; }

 private:
  uint32_t byte(size_t at) const { return static_cast<unsigned char>(data_[at]); }
  std::string_view data_;
  bool big_;
};

struct Entry {
  uint16_t type = 0;
  uint32_t count = 0;
  size_t value_at = 0;  // offset in the data of the entry's 4-byte value field
};

// The entry of `tag` in the IFD at `ifd`, if the IFD lies whole inside the data.
std::optional<Entry> find_entry(const Bytes& bytes, size_t ifd, uint16_t tag) {
  const std::optional<uint16_t> count = bytes.u16(ifd);
  if (!count || *count > kMostEntries) return std::nullopt;
  if (bytes.data().size() - ifd - 2 < static_cast<size_t>(*count) * 12) return std::nullopt;
  for (uint16_t i = 0; i < *count; ++i) {
    const size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
    if (bytes.u16(at) != tag) continue;
    return Entry{*bytes.u16(at + 2), *bytes.u32(at + 4), at + 8};
  }
  return std::nullopt;
}

// Where an entry's `size` bytes of value are: inline when they fit in 4, else at the offset the
// entry holds (from `base`); nothing when they do not lie inside the data.
std::optional<std::string_view> value_of(const Bytes& bytes, const Entry& entry, size_t size, size_t base) {
  size_t at = entry.value_at;
  if (size > 4) {
    const std::optional<uint32_t> offset = bytes.u32(entry.value_at);
    if (!offset) return std::nullopt;
    at = base + *offset;
  }
  if (at > bytes.data().size() || bytes.data().size() - at < size) return std::nullopt;
  return bytes.data().substr(at, size);
}

std::optional<std::string> identifier_in_maker_note(std::string_view note) {
  if (note.size() < kAppleIfdStart + 2 || note.substr(0, kAppleHeader.size()) != kAppleHeader) return std::nullopt;
  const std::string_view order = note.substr(12, 2);
  if (order != "MM" && order != "II") return std::nullopt;
  const Bytes bytes(note, order == "MM");
  const std::optional<Entry> entry = find_entry(bytes, kAppleIfdStart, kContentIdentifierTag);
  if (!entry || entry->type != kAsciiType || entry->count == 0 || entry->count > kLongestIdentifier)
    return std::nullopt;
  const std::optional<std::string_view> value = value_of(bytes, *entry, entry->count, 0);
  if (!value) return std::nullopt;
  std::string text(value->substr(0, value->find('\0')));
  for (const char c : text)
    if (c < 0x21 || c > 0x7e) return std::nullopt;  // an identifier is printable ASCII
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> apple_content_identifier(std::string_view tiff) {
  if (tiff.size() < 8) return std::nullopt;
  const std::string_view order = tiff.substr(0, 2);
  if (order != "MM" && order != "II") return std::nullopt;
  const Bytes bytes(tiff, order == "MM");
  if (bytes.u16(2) != 42) return std::nullopt;
  const std::optional<uint32_t> ifd0 = bytes.u32(4);
  if (!ifd0) return std::nullopt;
  const std::optional<Entry> exif_pointer = find_entry(bytes, *ifd0, kExifIfdTag);
  if (!exif_pointer || exif_pointer->count != 1) return std::nullopt;
  const std::optional<uint32_t> exif_ifd = bytes.u32(exif_pointer->value_at);
  if (!exif_ifd) return std::nullopt;
  const std::optional<Entry> maker_note = find_entry(bytes, *exif_ifd, kMakerNoteTag);
  if (!maker_note) return std::nullopt;
  const std::optional<std::string_view> note = value_of(bytes, *maker_note, maker_note->count, 0);
  if (!note) return std::nullopt;
  return identifier_in_maker_note(*note);
}

}  // namespace plimber
