/*
 * Checks the texts and markers of the MTP errors without a phone. Temporary files take the place
 * of the USB device node and, where the holder matters, of /proc. The cases cover a phone that is
 * busy, closed by permissions, locked or absent; the first three must carry a marker, the last
 * must not.
 */
#include "mtp_errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace device_import {
namespace {

// One of the three markers in the detail is enough.
bool carries_mtp_marker(const DeviceError& error) {
  for (const char* marker : {"MTP_OPEN_FAILED", "libusb_claim_interface", "failed to open session"}) {
    if (error.detail.find(marker) != std::string::npos) return true;
  }
  return false;
}

TEST(MtpErrors, APhoneThatDidNotOpenIsBusyOrClosedAndBothAskForTheRetry) {
  nolika_test::TempFolder folder;
  const auto node = nolika_test::write_file(folder / "dev/bus/usb/001/009", "");
  // This call searches the machine's real /proc, so only the start of the text is checked, before
  // any program is named.
  DeviceError busy = mtp_open_failure(node);
  EXPECT_EQ(busy.scope, DeviceError::Scope::device);
  EXPECT_EQ(busy.text.rfind("Телефон занят другой программой", 0), 0u);
  EXPECT_TRUE(carries_mtp_marker(busy));
  EXPECT_NE(busy.detail.find("libusb_claim_interface"), std::string::npos);

  // Root may open a file whatever its mode, so the closed node can be tested only as another user.
  if (::geteuid() != 0) {
    ::chmod(node.c_str(), 0);
    DeviceError closed = mtp_open_failure(node);
    EXPECT_EQ(closed.text.rfind("Нет прав на USB-устройство", 0), 0u);
    EXPECT_TRUE(carries_mtp_marker(closed));
  }
}

// The busy text names the program that has the phone's node open, as /proc shows it.
TEST(MtpErrors, ABusyPhoneNamesTheProgramHoldingIt) {
  struct Case {
    std::optional<std::string> holder;  // the command name of the process with the node open
    std::string named;
  };
  // Known file manager services get a friendly name, another program is quoted by its command
  // name, and with no holder found the text falls back to a general hint.
  const std::vector<Case> cases = {
      {"gvfsd-mtp", "его открыл файловый менеджер GNOME «Файлы» (служба gvfsd-mtp)."},
      {"gvfsd-gphoto2", "его открыл файловый менеджер GNOME «Файлы» (служба gvfsd-gphoto2)."},
      {"kiod6", "его открыл файловый менеджер KDE Dolphin (служба kiod6)."},
      {"shotwell", "его открыл программа «shotwell»."},
      {std::nullopt, "его открыл файловый менеджер (в GNOME это «Файлы» через службу gvfs, в KDE — Dolphin)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder.value_or("nobody"));
    nolika_test::TempFolder folder;
    const auto node = nolika_test::write_file(folder / "dev/bus/usb/001/009", "");
    const auto other = nolika_test::write_file(folder / "dev/bus/usb/001/010", "");
    // Another program with another device open, and one with a plain file: neither holds the phone.
    nolika_test::write_file(folder / "proc/300/comm", "evince\n");
    std::filesystem::create_directories(folder / "proc/300/fd");
    // This process has the neighbouring node 010 open, so matching on the folder or on any USB
    // node would wrongly name evince.
    std::filesystem::create_symlink(other, folder / "proc/300/fd/4");
    if (c.holder) {
      nolika_test::write_file(folder / "proc/4242/comm", *c.holder + "\n");
      std::filesystem::create_directories(folder / "proc/4242/fd");
      // Descriptor 3 leads to a plain file and 7 to the phone, so the search has to go past the
      // first descriptor that does not match.
      std::filesystem::create_symlink(folder / "proc/300/comm", folder / "proc/4242/fd/3");
      std::filesystem::create_symlink(node, folder / "proc/4242/fd/7");
    }
    const DeviceError busy = mtp_open_failure(node, folder / "proc");
    EXPECT_EQ(busy.text.rfind("Телефон занят другой программой: " + c.named, 0), 0u) << busy.text;
    EXPECT_NE(busy.text.find("нажмите «Импортировать» снова"), std::string::npos);
    EXPECT_NE(busy.detail.find("USB_INTERFACE_BUSY"), std::string::npos);
    // The detail must contain "holder=" exactly when a holder was set up; in the last case evince
    // alone must not produce it.
    EXPECT_EQ(busy.detail.find("holder=") != std::string::npos, c.holder.has_value());
  }
}

TEST(MtpErrors, ALockedPhoneWithoutStorageAsksToUnlockAndAllow) {
  DeviceError error = mtp_no_storage("Pixel 7");
  EXPECT_NE(error.text.find("Разблокируйте телефон и нажмите «Импортировать» снова"), std::string::npos);
  EXPECT_NE(error.text.find("«Разрешить»"), std::string::npos);
  EXPECT_NE(error.text.find("«Передача файлов»"), std::string::npos);
  EXPECT_TRUE(carries_mtp_marker(error));
}

// With an empty bus there is nothing to allow, so a marker here would wrongly ask for a retry.
TEST(MtpErrors, NoPhoneOnTheBusIsNotAPermissionProblem) {
  DeviceError error = mtp_detect_failure({}, "LIBMTP_ERROR_NO_DEVICE_ATTACHED");
  EXPECT_EQ(error.text.rfind("Android-телефон не найден", 0), 0u);
  EXPECT_FALSE(carries_mtp_marker(error));
}

}  // namespace
}  // namespace device_import
