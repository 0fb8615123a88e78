/*
 * Builds PTP datasets in one growing byte string and reads little-endian integers back. The
 * integer writers all come down to u8, low byte first, and the calls return the writer so that a
 * dataset is chained in wire order. ptp_container puts the 12-byte header before a finished
 * payload.
 */
#include "ptp_data.h"

#include <glib.h>

#include <algorithm>

namespace fake_android {

PtpWriter& PtpWriter::u8(uint8_t value) {
  data_.push_back(static_cast<char>(value));
  return *this;
}

PtpWriter& PtpWriter::u16(uint16_t value) { return u8(value & 0xff).u8(value >> 8); }

PtpWriter& PtpWriter::u32(uint32_t value) { return u16(value & 0xffff).u16(value >> 16); }

PtpWriter& PtpWriter::u64(uint64_t value) { return u32(value & 0xffffffff).u32(value >> 32); }

PtpWriter& PtpWriter::string(std::string_view text) {
  if (text.empty()) return u8(0);
  std::vector<uint16_t> units;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    glong count = 0;
    gunichar2* utf16 = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &count, nullptr);
    units.assign(utf16, utf16 + count);
    g_free(utf16);
  } else {
    for (unsigned char c : text) units.push_back(c);
  }
  if (units.size() > 254) units.resize(254);  // the count is one byte, terminator included
  // The count takes in the terminator: "ab" goes out as 03 61 00 62 00 00 00.
  u8(static_cast<uint8_t>(units.size() + 1));
  for (uint16_t unit : units) u16(unit);
  return u16(0);
}

PtpWriter& PtpWriter::utf16_string(std::string_view units) {
  // The halving drops an odd last byte: 5 bytes are 2 units and a count of 3. Empty input gives a
  // count of 1 and the terminator, where string() sends a single 0.
  const size_t count = std::min<size_t>(units.size() / 2, 254);
  u8(static_cast<uint8_t>(count + 1));
  data_.append(units.substr(0, count * 2));
  return u16(0);
}

PtpWriter& PtpWriter::u16_array(const std::vector<uint16_t>& values) {
  u32(static_cast<uint32_t>(values.size()));
  for (uint16_t value : values) u16(value);
  return *this;
}

PtpWriter& PtpWriter::u32_array(const std::vector<uint32_t>& values) {
  u32(static_cast<uint32_t>(values.size()));
  for (uint32_t value : values) u32(value);
  return *this;
}

PtpWriter& PtpWriter::bytes(std::string_view raw) {
  data_.append(raw);
  return *this;
}

std::string ptp_container(uint16_t type, uint16_t code, uint32_t transaction, std::string_view payload) {
  PtpWriter writer;
  // The length counts its own header: a payload of 4 bytes gives 16.
  writer.u32(static_cast<uint32_t>(12 + payload.size())).u16(type).u16(code).u32(transaction).bytes(payload);
  return writer.data();
}

uint16_t read_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The cast comes before the shift, as a high half of 0x8000 or more would overflow a signed int.
uint32_t read_u32(const unsigned char* p) { return read_u16(p) | static_cast<uint32_t>(read_u16(p + 2)) << 16; }

}  // namespace fake_android
