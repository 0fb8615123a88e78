// A folder on disk seen as a phone, for the tests of the core and of the helpers: the folder is
// the phone's file system ("/DCIM/..." is <root>/DCIM/...). Faults can be injected to play what
// real phones do: the connection breaking at byte N of a file, a file that vanishes between the
// listing and the download, a phone that stops sending at byte N, a device held by another
// program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "device_source.h"

namespace device_import {

struct LocalFaults {
  // Device path -> byte at which reading fails; the failure is phone-wide (cable pulled) unless
  // the path is also in `file_scope`.
  std::map<std::string, int64_t> break_at;
  std::set<std::string> file_scope;
  // Listed but gone when read.
  std::set<std::string> vanish;
  // Device path -> byte at which the phone goes silent (waits until the reader stops it).
  std::map<std::string, int64_t> stall_at;
  // Opening the device fails as a phone held by another program does.
  bool busy = false;
};

class LocalFolderSource : public DeviceSource {
 public:
  // Throws DeviceError (scope device) when `faults.busy`.
  LocalFolderSource(std::filesystem::path root, LocalFaults faults = {});

  std::string describe() override;
  std::vector<DeviceEntry> list_folder(const std::string& path) override;
  DeviceEntry stat(const std::string& path) override;
  bool can_resume() const override { return true; }
  void read_file(const std::string& path, int64_t offset, const ChunkSink& sink) override;

 private:
  std::filesystem::path local(const std::string& device_path) const;

  std::filesystem::path root_;
  LocalFaults faults_;
};

}  // namespace device_import
