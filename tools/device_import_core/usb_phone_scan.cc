/*
 * Reads the USB bus from sysfs text files and explains why no phone was found. scan_usb_phones()
 * turns the device folders of known vendors into UsbPhone records, and explain_no_android_phone()
 * picks the error from them. Interfaces are entries beside their device, not inside it, so the
 * scan collects the folder once and pairs them by name. The device node itself is only tested for
 * access, not opened.
 */
#include "usb_phone_scan.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "phone_errors.h"
#include "plimber/common/text.h"

namespace device_import {

namespace fs = std::filesystem;

namespace {

// Lower case, like the ids below, because the scan lower-cases the vendor before comparing.
constexpr const char* kAppleVendor = "05ac";

// USB vendor ids of phone makers: Apple, Google, Samsung, Xiaomi, Huawei, Honor, OnePlus,
// Motorola, LG, Sony, HTC, OPPO / realme, vivo, HMD (Nokia), Asus, ZTE, Lenovo, Meizu, Fairphone.
const std::set<std::string> kPhoneVendors = {"05ac", "18d1", "04e8", "2717", "12d1", "339b", "2a70",
                                             "22b8", "1004", "0fce", "0bb4", "22d9", "2d95", "2e04",
                                             "0b05", "19d2", "17ef", "2a45", "2ae5"};

// A missing attribute file gives an empty string, which callers take as "not given".
std::string read_attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  return plimber::trim(value);
}

// Class ff with the string "MTP" counts, while ff with "ADB Interface" does not.
bool is_media_interface(const fs::path& interface_dir) {
  const std::string klass = read_attribute(interface_dir / "bInterfaceClass");
  if (klass == "06") return true;  // still image: PTP
  // MTP is a vendor-specific interface that names itself.
  return klass == "ff" && plimber::ascii_lower(read_attribute(interface_dir / "interface")).find("mtp") != std::string::npos;
}

}  // namespace

std::vector<UsbPhone> scan_usb_phones(const fs::path& sysfs_usb_devices, const fs::path& dev_root) {
  std::vector<UsbPhone> phones;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(sysfs_usb_devices, ec)) entries.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the result, and so the phone that gets reported,
  // stable.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& device : entries) {
    const std::string name = device.filename().string();
    if (name.find(':') != std::string::npos) continue;  // an interface, not a device
    const std::string vendor = plimber::ascii_lower(read_attribute(device / "idVendor"));
    if (!kPhoneVendors.count(vendor)) continue;
    UsbPhone phone;
    phone.vendor_id = vendor;
    phone.product_id = plimber::ascii_lower(read_attribute(device / "idProduct"));
    phone.name = plimber::trim(read_attribute(device / "manufacturer") + " " + read_attribute(device / "product"));
    const std::string bus = read_attribute(device / "busnum");
    const std::string number = read_attribute(device / "devnum");
    if (!bus.empty() && !number.empty()) {
      // Bus "1" and number "7" become dev/bus/usb/001/007. The text has no leading slash, since an
      // absolute right-hand side would replace dev_root.
      phone.device_node = dev_root / fmt::format("dev/bus/usb/{:0>3}/{:0>3}", bus, number);
    }
    for (const fs::path& other : entries) {
      const std::string other_name = other.filename().string();
      // The colon belongs to the prefix: without it device 1-2 would also claim 1-21:1.0, an
      // interface of another device.
      if (other_name.rfind(name + ":", 0) == 0 && is_media_interface(other)) phone.offers_media = true;
    }
    phones.push_back(phone);
  }
  return phones;
}

fs::path system_usb_devices_folder() {
  const char* test_bus = std::getenv("PLIMBER_TEST_SYSFS_USB");
  return test_bus && *test_bus ? fs::path(test_bus) : fs::path("/sys/bus/usb/devices");
}

bool apple_device_plugged_in(const std::vector<UsbPhone>& phones) {
  return std::any_of(phones.begin(), phones.end(), [](const UsbPhone& phone) { return phone.vendor_id == kAppleVendor; });
}

bool may_open_device_node(const UsbPhone& phone) {
  // With no known node there is nothing to test, so the answer is true. Other failures, such as a
  // node that does not exist, also count as true and are not reported as a permission problem.
  if (phone.device_node.empty() || ::access(phone.device_node.c_str(), R_OK | W_OK) == 0) return true;
  return errno != EACCES && errno != EPERM;
}

// The first loop covers all phones before the second starts, so a refused node wins over a
// charging-only phone listed earlier. A phone that offers media and may be opened matches neither
// loop and ends in "not found".
DeviceError explain_no_android_phone(const std::vector<UsbPhone>& phones, const std::string& detail) {
  for (const UsbPhone& phone : phones) {
    if (phone.vendor_id == kAppleVendor) continue;
    if (phone.offers_media && !may_open_device_node(phone)) return usb_permission_denied(phone.device_node.string());
  }
  for (const UsbPhone& phone : phones) {
    if (phone.vendor_id == kAppleVendor) continue;
    if (!phone.offers_media) {
      return android_charging_only(fmt::format("{} ({}:{}) без интерфейса MTP/PTP; {}", phone.name, phone.vendor_id,
                                               phone.product_id, detail));
    }
  }
  return android_not_found(detail);
}

}  // namespace device_import
