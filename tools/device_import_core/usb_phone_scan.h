// What the USB bus shows when a phone library finds no phone: a phone plugged in "charging only"
// (no MTP or PTP interface), a phone whose device node this user may not open (udev / plugdev),
// or nothing at all. Read from sysfs, so it needs no permission on the device itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "device_source.h"

namespace device_import {

struct UsbPhone {
  std::string vendor_id;   // "18d1"
  std::string product_id;  // "4ee1"
  std::string name;        // manufacturer and product strings, when the phone gives them
  std::filesystem::path device_node;  // /dev/bus/usb/BBB/DDD
  bool offers_media = false;          // an MTP or PTP (still image) interface
};

// Phones (by the vendor ids of phone makers) on the bus described by `sysfs_usb_devices`
// (normally /sys/bus/usb/devices), with their device nodes under `dev_root` (normally /).
std::vector<UsbPhone> scan_usb_phones(const std::filesystem::path& sysfs_usb_devices = "/sys/bus/usb/devices",
                                      const std::filesystem::path& dev_root = "/");

// Where scan_usb_phones looks on this machine: /sys/bus/usb/devices, or PLIMBER_TEST_SYSFS_USB
// when set (the tests' stand-in bus).
std::filesystem::path system_usb_devices_folder();

// Whether an Apple device (vendor 05ac) is plugged in.
bool apple_device_plugged_in(const std::vector<UsbPhone>& phones);

// False when the system refuses this user the phone's device node (EACCES / EPERM).
bool may_open_device_node(const UsbPhone& phone);

// The failure to report when the Android library (MTP or PTP) found no phone: a phone without a
// media interface is in "charging only", a phone this user may not open is a udev / plugdev
// problem, otherwise no phone is attached. iPhones on the bus are not Android phones.
DeviceError explain_no_android_phone(const std::vector<UsbPhone>& phones, const std::string& detail);

}  // namespace device_import
