// An Android phone in "Передача файлов" (MTP) mode through libmtp, as a DeviceSource. Each
// storage is a top folder named after its description ("/Внутренняя память/DCIM/Camera").
// Files are read in 1 MiB parts when the phone supports partial reads (Android does:
// GetPartialObject64, or GetPartialObject below 4 GiB), so a broken video continues where it
// stopped; otherwise whole. (libmtp never asks the phone for more than the size it was told, so a
// phone that understates a size is caught, by the download core, only on a whole-file read.)
#pragma once

#include <libmtp.h>

#include <map>
#include <memory>
#include <string>

#include "device_source.h"
#include "media_walk.h"

namespace device_import {

class MtpSource : public DeviceSource {
 public:
  // Opens the first MTP device. Throws DeviceError with the Russian explanation.
  static std::unique_ptr<MtpSource> open();
  ~MtpSource() override;

  // /<storage> for each storage, with the app-private Android folders left out.
  WalkRules media_area() const;

  std::string describe() override;
  // The phone's serial number, which Android keeps across connections and modes.
  std::string identity() override;
  std::vector<DeviceEntry> list_folder(const std::string& path) override;
  DeviceEntry stat(const std::string& path) override;
  bool can_resume() const override { return partial_reads_; }
  void read_file(const std::string& path, int64_t offset, const ChunkSink& sink) override;

 private:
  struct Object {
    uint32_t storage = 0;
    uint32_t id = LIBMTP_FILES_AND_FOLDERS_ROOT;
    DeviceEntry entry;
  };
  explicit MtpSource(LIBMTP_mtpdevice_t* device);
  const Object& object(const std::string& path);
  // GetObject, dropping the first `skip` bytes (already staged).
  void read_whole(const Object& file, int64_t skip, const ChunkSink& sink);

  LIBMTP_mtpdevice_t* device_;
  bool partial_reads_ = false;
  std::map<std::string, Object> objects_;  // device path -> object, filled by listings
  std::vector<std::string> storage_folders_;
};

}  // namespace device_import
