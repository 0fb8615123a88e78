// A phone or camera in PTP mode ("Передача фото") through libgphoto2, as a DeviceSource.
// Folders are libgphoto2's ("/store_00010001/DCIM/Camera"). A phone on USB is read in 1 MiB
// ranges through gp_camera_file_read, so a broken file continues where it stopped; a driver
// without ranges gives the file whole (the staged part is then skipped over, not fetched twice
// into the file).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_source.h"

namespace device_import {

struct DetectedCamera {
  std::string model;
  std::string port;  // "usb:001,007", "disk:/folder"
};

// The cameras libgphoto2 sees on USB (the Directory Browse entries of mounted disks left out).
std::vector<DetectedCamera> detect_cameras();

class GphotoSource : public DeviceSource {
 public:
  // Opens the first detected camera, or the one at `port` (a "disk:/folder" port opens the folder
  // through libgphoto2's Directory Browse driver). Waits up to `timeout_seconds` while a phone on
  // the bus is not ready yet. Throws DeviceError with the Russian explanation.
  static std::unique_ptr<GphotoSource> open(const std::optional<std::string>& port, int timeout_seconds);
  ~GphotoSource() override;

  std::string describe() override;
  std::vector<DeviceEntry> list_folder(const std::string& path) override;
  DeviceEntry stat(const std::string& path) override;
  bool can_resume() const override;
  void read_file(const std::string& path, int64_t offset, const ChunkSink& sink) override;

  // The serial number from the camera's summary, for a phone on USB.
  std::string identity() override;

 private:
  struct Handles;
  explicit GphotoSource(std::unique_ptr<Handles> handles, DetectedCamera camera);
  // gp_camera_file_get, dropping the first `skip` bytes (already staged).
  void read_whole(const std::string& path, int64_t skip, const ChunkSink& sink);

  std::unique_ptr<Handles> handles_;
  DetectedCamera camera_;
  bool partial_reads_;  // until the driver says it has no ranges
  std::map<std::string, DeviceEntry> files_;  // device path -> file, filled by listings
};

}  // namespace device_import
