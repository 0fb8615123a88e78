#include "mtp_errors.h"

#include "phone_errors.h"

namespace device_import {

DeviceError mtp_detect_failure(const std::vector<UsbPhone>& phones, const std::string& detail) {
  return explain_no_android_phone(phones, detail);
}

DeviceError mtp_open_failure(const std::filesystem::path& device_node) {
  UsbPhone phone;
  phone.device_node = device_node;
  phone.offers_media = true;
  if (!may_open_device_node(phone)) return usb_permission_denied(device_node.string());
  return usb_device_busy("interface held by another program (" + device_node.string() + ")");
}

DeviceError mtp_no_storage(const std::string& device_name) { return android_locked_no_storage(device_name); }

}  // namespace device_import
