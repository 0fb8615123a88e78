// What the phone shows on the USB bus before any transfer: its device and configuration
// descriptors, string descriptors (the Microsoft OS string 0xEE included) and the umockdev record
// of its sysfs device and interface. "Передача файлов" is Google's MTP product id with a still
// image interface (6/1/1, "MTP"), "Передача фото" the PTP product id, and "charging only" a
// configuration without any interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mtp_responder.h"

namespace fake_android {

inline constexpr int kBus = 1;
inline constexpr int kDeviceNumber = 7;
inline constexpr uint8_t kBulkIn = 0x81, kBulkOut = 0x01, kInterruptIn = 0x82;
inline constexpr uint8_t kMsVendorCode = 0x01;  // bRequest of the Microsoft OS feature descriptors
inline constexpr int kMaxPacket = 512;

struct UsbLook {
  PhoneMode mode = PhoneMode::mtp;
  bool charging = false;
  bool unlisted = false;  // a product id no client's device list names
};

std::string device_node();  // "/dev/bus/usb/001/007"
std::string sysfs_path();   // the device's sysfs path in the test bed

// The device descriptor followed by the configuration descriptor with its interface and endpoints.
std::string usb_descriptors(const UsbLook& look);

// String descriptor `index` (0: the language list), or nothing for an index the phone lacks.
std::optional<std::string> usb_string_descriptor(const UsbLook& look, uint8_t index, const PhoneIdentity& identity);

// The Microsoft extended compat ID descriptor that names the interface "MTP".
std::string ms_compat_id_descriptor();

// The umockdev record ("P:", "E:", "A:", "H:" lines) of the device and its interface.
std::string umockdev_record(const UsbLook& look, const PhoneIdentity& identity);

}  // namespace fake_android
