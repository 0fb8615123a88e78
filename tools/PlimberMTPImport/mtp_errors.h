// What a failed libmtp step means for the family, as the core's Russian phone errors. Kept apart
// from the library calls so that the mapping is tested without a phone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "device_source.h"
#include "usb_phone_scan.h"

namespace device_import {

// LIBMTP_Detect_Raw_Devices found nothing (or failed with `detail`): charging only, no
// permission, or no phone, judged from the USB bus.
DeviceError mtp_detect_failure(const std::vector<UsbPhone>& phones, const std::string& detail);

// LIBMTP_Open_Raw_Device_Uncached returned nothing for the phone at `device_node`: the node is
// closed to this user (udev / plugdev), or another program holds the interface (the file
// manager's MTP mount, named from `proc` when it can be seen). Both carry the MTP permission markers.
DeviceError mtp_open_failure(const std::filesystem::path& device_node, const std::filesystem::path& proc = "/proc");

// The phone opened but shows no storage: it is locked or has not allowed access to its data.
// Carries the MTP permission markers and MTP_NO_STORAGE.
DeviceError mtp_no_storage(const std::string& device_name);

}  // namespace device_import
