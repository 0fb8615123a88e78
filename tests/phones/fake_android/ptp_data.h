// PTP datasets as bytes: little-endian integers, arrays with a 32-bit count, and strings as a
// character count (terminator included) followed by UTF-16LE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fake_android {

class PtpWriter {
 public:
  PtpWriter& u8(uint8_t value);
  PtpWriter& u16(uint16_t value);
  PtpWriter& u32(uint32_t value);
  PtpWriter& u64(uint64_t value);
  // `text` is the phone's own bytes: UTF-8 is converted, anything else goes out byte by byte as
  // Latin-1, which is what a phone with a broken name table sends.
  PtpWriter& string(std::string_view text);
  // A string given as UTF-16LE code units, sent as they are.
  PtpWriter& utf16_string(std::string_view units);
  PtpWriter& u16_array(const std::vector<uint16_t>& values);
  PtpWriter& u32_array(const std::vector<uint32_t>& values);
  PtpWriter& bytes(std::string_view raw);
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// A container: length, type, code, transaction id, then the payload.
std::string ptp_container(uint16_t type, uint16_t code, uint32_t transaction, std::string_view payload);

uint16_t read_u16(const unsigned char* p);
uint32_t read_u32(const unsigned char* p);

}  // namespace fake_android
