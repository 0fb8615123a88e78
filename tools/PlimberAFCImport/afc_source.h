// An iPhone's media area over Apple File Conduit (libimobiledevice), as a DeviceSource. Paths
// are AFC's, rooted at the media area ("/DCIM/100APPLE/IMG_0001.HEIC"). Reads can start at an
// offset, so a broken file continues where it stopped.
#pragma once

#include <libimobiledevice/afc.h>

#include <memory>
#include <string>

#include "device_source.h"
#include "iphone_connection.h"

namespace device_import {

class AfcSource : public DeviceSource {
 public:
  // Starts the AFC service on an open session. Throws DeviceError.
  explicit AfcSource(std::unique_ptr<IphoneSession> session);
  ~AfcSource() override;

  std::string describe() override;
  std::string identity() override { return session_->udid(); }
  std::vector<DeviceEntry> list_folder(const std::string& path) override;
  DeviceEntry stat(const std::string& path) override;
  bool can_resume() const override { return true; }
  void read_file(const std::string& path, int64_t offset, const ChunkSink& sink) override;

 private:
  std::unique_ptr<IphoneSession> session_;
  afc_client_t afc_ = nullptr;
};

}  // namespace device_import
