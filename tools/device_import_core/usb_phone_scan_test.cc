/*
 * Checks which error is chosen when no Android phone is found, using a made-up sysfs tree in a
 * temporary folder. add_device() writes the attribute files that the scan reads, and the tests
 * pass the scanned phones on to explain_no_android_phone(). The temporary root also serves as
 * dev_root, so device nodes are looked up inside it and not on the real machine.
 */
#include "usb_phone_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace device_import {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using nolika_test::write_file;

// One USB device in a sysfs-like tree, with its interfaces as (class, interface string).
void add_device(const fs::path& sysfs, const std::string& name, const std::string& vendor, const std::string& product,
                const std::vector<std::pair<std::string, std::string>>& interfaces) {
  write_file(sysfs / name / "idVendor", vendor + "\n");
  write_file(sysfs / name / "idProduct", product + "\n");
  write_file(sysfs / name / "manufacturer", "Maker\n");
  write_file(sysfs / name / "product", "Phone\n");
  // Bus and number are the same for every device, so each node is dev/bus/usb/001/007 under the
  // test root.
  write_file(sysfs / name / "busnum", "1\n");
  write_file(sysfs / name / "devnum", "7\n");
  for (size_t i = 0; i < interfaces.size(); ++i) {
    // Gives names such as 1-2:1.0 and 1-2:1.1 beside the device folder, the form by which the scan
    // pairs them with 1-2.
    const fs::path dir = sysfs / (name + ":1." + std::to_string(i));
    write_file(dir / "bInterfaceClass", interfaces[i].first + "\n");
    write_file(dir / "interface", interfaces[i].second + "\n");
  }
}

TEST(UsbPhoneScan, TellsChargingOnlyFromNoPhone) {
  struct Case {
    const char* what;
    std::string vendor;
    std::vector<std::pair<std::string, std::string>> interfaces;
    const char* text_start;
  };
  const Case cases[] = {
      {"charging only: only the debugging interface", "18d1", {{"ff", "ADB Interface"}}, "Телефон подключён только для зарядки"},
      {"charging only: no interface at all", "04e8", {}, "Телефон подключён только для зарядки"},
      {"file transfer offered: the library just did not open it", "2717", {{"ff", "MTP"}}, "Android-телефон не найден"},
      {"photo transfer offered", "2717", {{"06", ""}}, "Android-телефон не найден"},
      {"a mouse is no phone", "046d", {{"03", ""}}, "Android-телефон не найден"},
      {"an iPhone is not an Android phone", "05ac", {{"06", ""}, {"ff", "Apple USB Multiplexor"}}, "Android-телефон не найден"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so interfaces of the case before cannot be found again.
    TempFolder root;
    add_device(root / "sys", "1-2", c.vendor, "4ee1", c.interfaces);
    // A hub that must be skipped by its vendor: taken for a phone, its class 09 would make it look
    // like charging only.
    add_device(root / "sys", "usb1", "1d6b", "0002", {{"09", ""}});
    // No node files exist here, so the access test fails with "no such file", which is not a
    // refusal; the cases that offer media therefore end in "not found".
    DeviceError error = explain_no_android_phone(scan_usb_phones(root / "sys", root.path()), "no device");
    EXPECT_EQ(error.scope, DeviceError::Scope::device);
    EXPECT_EQ(error.text.rfind(c.text_start, 0), 0u) << error.text;
  }
}

TEST(UsbPhoneScan, APhoneThisUserMayNotOpenIsAPermissionProblem) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open every device node";
  TempFolder root;
  add_device(root / "sys", "1-2", "18d1", "4ee1", {{"ff", "MTP"}});
  // The path must match the bus and number from add_device(). Mode 0 then makes the access test
  // fail with EACCES.
  const fs::path node = write_file(root / "dev/bus/usb/001/007", "");
  ::chmod(node.c_str(), 0);
  std::vector<UsbPhone> phones = scan_usb_phones(root / "sys", root.path());
  // Fatal on failure, because the next lines index phones[0].
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phones[0].device_node, node);
  DeviceError error = explain_no_android_phone(phones, "");
  EXPECT_EQ(error.text.rfind("Нет прав на USB-устройство", 0), 0u);
  EXPECT_NE(error.detail.find("MTP_OPEN_FAILED"), std::string::npos);
}

}  // namespace
}  // namespace device_import
