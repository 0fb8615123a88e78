// The phone's one storage: a folder of this machine served as MTP objects. Handles are given in
// sorted walk order, so two runs over the same folder see the same handles. A file `.fake-phone`
// at the top changes what the phone says about a file, to play a hostile or broken phone (one
// directive per line, fields separated by tabs):
//   name <relative path> <hex bytes>   the object's name as the phone reports it (UTF-8 is sent
//                                      as UTF-16, other bytes one unit each)
//   name16 <relative path> <hex>       the name as raw UTF-16LE code units (a lone surrogate...)
//   size <relative path> <bytes>       the size the phone announces (the real bytes are sent)
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake_android {

struct PhoneObject {
  uint32_t handle = 0;
  uint32_t parent = 0;  // 0 at the storage's top level
  bool is_folder = false;
  std::string name;     // as reported to the host
  std::optional<std::string> name_utf16;  // raw UTF-16LE units instead of `name`
  std::filesystem::path file;  // the bytes on this machine
  uint64_t reported_size = 0;
  uint64_t real_size = 0;
  int64_t mtime = 0;
};

class PhoneStorage {
 public:
  // `top_folders`, when given, limits the storage to those folders (a phone in PTP mode shows
  // only its pictures).
  PhoneStorage(const std::filesystem::path& folder, const std::vector<std::string>& top_folders = {});

  const PhoneObject* find(uint32_t handle) const;
  // The children of `parent` (kRootParent: the top level), or every object for 0.
  std::vector<uint32_t> children(uint32_t parent) const;
  uint64_t total_bytes() const { return total_bytes_; }

 private:
  void add_folder(const std::filesystem::path& folder, uint32_t parent, const std::string& relative);

  std::filesystem::path root_;
  std::map<std::string, std::string> names_;
  std::map<std::string, std::string> names16_;
  std::map<std::string, uint64_t> sizes_;
  std::vector<PhoneObject> objects_;  // handle = index + 1
  uint64_t total_bytes_ = 0;
};

// "20240501T104510" for seconds since the epoch (UTC).
std::string ptp_date(int64_t seconds);

// The object format for a file name, by its extension.
uint16_t object_format(const std::string& name, bool is_folder);

}  // namespace fake_android
