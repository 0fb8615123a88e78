// The phone's side of PTP transactions: one command container in, an optional data phase and a
// response out. File data is not copied here: the data phase names the file range, read as the
// host takes it, so a 2 GB video costs no memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "phone_faults.h"
#include "phone_storage.h"

namespace fake_android {

enum class PhoneMode { mtp, ptp };

struct DataPhase {
  std::string head;  // container header plus any dataset bytes
  std::filesystem::path file;  // then `length` bytes of this file from `offset`, if length > 0
  uint64_t offset = 0;
  uint64_t length = 0;
  bool file_data() const { return length > 0; }
  uint64_t size() const { return head.size() + length; }
};

struct Reply {
  std::optional<DataPhase> data;
  std::string response;  // the response container
};

struct PhoneIdentity {
  std::string manufacturer = "Google";
  std::string model = "Pixel 7";
  std::string serial = "2A111FDH2004KT";
  std::string version = "14";
};

class MtpResponder {
 public:
  MtpResponder(PhoneMode mode, const PhoneFaults& faults, const PhoneStorage& storage, PhoneIdentity identity = {});

  // `container` is a whole command container as the host sent it.
  Reply answer(const std::string& container);

 private:
  std::string device_info() const;
  std::string storage_info() const;
  std::string object_info(const PhoneObject& object) const;
  std::string object_prop_list(const std::vector<const PhoneObject*>& objects, uint32_t prop) const;
  std::optional<std::string> prop_value(const PhoneObject& object, uint16_t prop, uint16_t* type) const;
  std::vector<uint16_t> operations() const;
  bool storage_shown(uint32_t id) const;
  bool locked() const;

  PhoneMode mode_;
  PhoneFaults faults_;
  const PhoneStorage& storage_;
  PhoneIdentity identity_;
  int sessions_ = 0;  // sessions opened so far
};

}  // namespace fake_android
