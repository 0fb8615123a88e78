/*
 * Turns a UsbLook and a PhoneIdentity into what a host reads to recognise the phone: binary
 * descriptors, and a umockdev record that carries the same bytes beside sysfs attributes. The
 * functions keep no state. Product id and interface name each come from one helper, so descriptors
 * and record agree on them. The vendor id and the release 0440 are written out in both places and
 * have to be changed together.
 */
#include "usb_descriptors.h"

#include <glib.h>

#include <fmt/format.h>

namespace fake_android {

namespace {

constexpr uint16_t kGoogle = 0x18d1;

// Charging wins over unlisted, and both win over the mode: an unlisted PTP phone gives 0x7e57.
uint16_t product_id(const UsbLook& look) {
  if (look.charging) return 0x4ee7;
  if (look.unlisted) return 0x7e57;
  return look.mode == PhoneMode::mtp ? 0x4ee1 : 0x4ee5;
}

std::string le16(uint16_t value) { return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

// Upper case: umockdev reads a device node's contents ("N:") only in that spelling.
std::string hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += fmt::format("{:02X}", c);
  return text;
}

// The length byte covers the two header bytes and two per unit: "MTP" gives 2 + 2 * 3 = 8. It is a
// single byte, so the text must be valid UTF-8 of at most 126 units.
std::string utf16_descriptor(const std::string& text) {
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(text.c_str(), -1, nullptr, &count, nullptr);
  std::string descriptor{static_cast<char>(2 + 2 * count), 0x03};
  for (glong i = 0; i < count; ++i) descriptor += le16(units[i]);
  g_free(units);
  return descriptor;
}

std::string interface_name(const UsbLook& look) { return look.mode == PhoneMode::mtp ? "MTP" : "PTP"; }

}  // namespace

std::string device_node() { return fmt::format("/dev/bus/usb/{:03}/{:03}", kBus, kDeviceNumber); }

std::string sysfs_path() { return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4"; }

std::string usb_descriptors(const UsbLook& look) {
  // These 18 bytes must stay 18: UsbfsHandler::control() cuts the device descriptor off the front
  // at that length.
  std::string device = {18, 0x01};
  device += le16(0x0200);
  device += {0x00, 0x00, 0x00, 64};
  device += le16(kGoogle) + le16(product_id(look)) + le16(0x0440);
  // String indexes of manufacturer, model and serial, as usb_string_descriptor() numbers them,
  // then the number of configurations.
  device += {1, 2, 3, 1};

  std::string interface;
  if (!look.charging) {
    // Interface 0 with three endpoints, class 6/1/1, named by string 4. The endpoint count must
    // match the descriptors appended below.
    interface = {9, 0x04, 0, 0, 3, 0x06, 0x01, 0x01, 4};
    interface += std::string{7, 0x05, static_cast<char>(kBulkIn), 0x02} + le16(kMaxPacket) + std::string(1, '\0');
    interface += std::string{7, 0x05, static_cast<char>(kBulkOut), 0x02} + le16(kMaxPacket) + std::string(1, '\0');
    interface += std::string{7, 0x05, static_cast<char>(kInterruptIn), 0x03} + le16(28) + std::string(1, 6);
  }
  std::string config = {9, 0x02};
  // The total takes in all that follows: 9 + 9 + 3 * 7 = 39 bytes, or 9 when charging. A host uses
  // it to ask for the whole.
  config += le16(static_cast<uint16_t>(9 + interface.size()));
  config += {static_cast<char>(look.charging ? 0 : 1), 1, 0, static_cast<char>(0x80), static_cast<char>(250)};
  return device + config + interface;
}

std::optional<std::string> usb_string_descriptor(const UsbLook& look, uint8_t index, const PhoneIdentity& identity) {
  switch (index) {
    case 0: return std::string{4, 0x03, 0x09, 0x04};
    case 1: return utf16_descriptor(identity.manufacturer);
    case 2: return utf16_descriptor(identity.model);
    case 3: return utf16_descriptor(identity.serial);
    case 4: return utf16_descriptor(interface_name(look));
    case 0xEE:
      if (look.mode != PhoneMode::mtp || look.charging) return std::nullopt;
    {
      std::string descriptor = utf16_descriptor("MSFT100");
      // "MSFT100" makes a descriptor of 16 bytes; the vendor code and a padding byte appended next
      // bring it to 18.
      descriptor[0] = 18;
      return descriptor + std::string{static_cast<char>(kMsVendorCode), 0};
    }
  }
  return std::nullopt;
}

std::string ms_compat_id_descriptor() {
  std::string descriptor;
  // The leading 0x28 is the whole length, 40: a header of 16 bytes and one function section of 24.
  descriptor += std::string{0x28, 0, 0, 0} + le16(0x0100) + le16(0x0004);
  descriptor += std::string{1, 0, 0, 0, 0, 0, 0, 0};
  descriptor += std::string{0, 1};
  // The explicit length keeps the zero padding, which a plain C string would lose at its first
  // zero.
  descriptor += std::string("MTP\0\0\0\0\0", 8) + std::string(8, '\0') + std::string(6, '\0');
  return descriptor;
}

std::string umockdev_record(const UsbLook& look, const PhoneIdentity& identity) {
  const std::string descriptors = hex(usb_descriptors(look));
  const std::string path = sysfs_path().substr(4);  // without "/sys"
  // The doubled backslash leaves a literal \n in an attribute's value, while a real line break
  // ends the record line. The minor number follows the kernel's 128 devices per bus: (1 - 1) * 128
  // + 7 - 1 = 6.
  std::string record = fmt::format(
      "P: {path}\n"
      "N: bus/usb/{bus:03}/{dev:03}={descriptors}\n"
      "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
      "E: DEVNAME=/dev/bus/usb/{bus:03}/{dev:03}\nE: BUSNUM={bus:03}\nE: DEVNUM={dev:03}\n"
      "E: PRODUCT=18d1/{pid:x}/440\nE: ID_VENDOR_ID=18d1\nE: ID_MODEL_ID={pid:04x}\n"
      "A: idVendor=18d1\\n\nA: idProduct={pid:04x}\\n\nA: bcdDevice=0440\\n\n"
      "A: manufacturer={maker}\\n\nA: product={model}\\n\nA: serial={serial}\\n\n"
      "A: busnum={bus}\\n\nA: devnum={dev}\\n\nA: speed=480\\n\nA: dev=189:{minor}\\n\n"
      "A: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\nA: bNumInterfaces={interfaces}\\n\n"
      "A: bDeviceClass=00\\n\nA: bMaxPacketSize0=64\\n\nA: version=2.00\\n\n"
      "H: descriptors={descriptors}\n",
      fmt::arg("path", path), fmt::arg("bus", kBus), fmt::arg("dev", kDeviceNumber),
      fmt::arg("descriptors", descriptors), fmt::arg("pid", product_id(look)),
      fmt::arg("maker", identity.manufacturer), fmt::arg("model", identity.model), fmt::arg("serial", identity.serial),
      fmt::arg("minor", (kBus - 1) * 128 + kDeviceNumber - 1), fmt::arg("interfaces", look.charging ? "0" : "1"));
  // The blank line starts a second device in the record, the interface, whose path lies below the
  // phone's own.
  if (!look.charging) {
    record += fmt::format(
        "\nP: {path}/1-4:1.0\n"
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=6/1/1\n"
        "A: bInterfaceClass=06\\n\nA: bInterfaceSubClass=01\\n\nA: bInterfaceProtocol=01\\n\n"
        "A: bInterfaceNumber=00\\n\nA: bAlternateSetting=0\\n\nA: bNumEndpoints=03\\n\nA: interface={name}\\n\n",
        fmt::arg("path", path), fmt::arg("name", interface_name(look)));
  }
  return record;
}

}  // namespace fake_android
