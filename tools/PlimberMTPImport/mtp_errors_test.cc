#include "mtp_errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace device_import {
namespace {

bool carries_mtp_marker(const DeviceError& error) {
  for (const char* marker : {"MTP_OPEN_FAILED", "libusb_claim_interface", "failed to open session"}) {
    if (error.detail.find(marker) != std::string::npos) return true;
  }
  return false;
}

TEST(MtpErrors, APhoneThatDidNotOpenIsBusyOrClosedAndBothAskForTheRetry) {
  nolika_test::TempFolder folder;
  const auto node = nolika_test::write_file(folder / "dev/bus/usb/001/009", "");
  DeviceError busy = mtp_open_failure(node);
  EXPECT_EQ(busy.scope, DeviceError::Scope::device);
  EXPECT_EQ(busy.text.rfind("Телефон занят другой программой", 0), 0u);
  EXPECT_TRUE(carries_mtp_marker(busy));
  EXPECT_NE(busy.detail.find("libusb_claim_interface"), std::string::npos);

  if (::geteuid() != 0) {
    ::chmod(node.c_str(), 0);
    DeviceError closed = mtp_open_failure(node);
    EXPECT_EQ(closed.text.rfind("Нет прав на USB-устройство", 0), 0u);
    EXPECT_TRUE(carries_mtp_marker(closed));
  }
}

TEST(MtpErrors, ALockedPhoneWithoutStorageAsksToUnlockAndAllow) {
  DeviceError error = mtp_no_storage("Pixel 7");
  EXPECT_NE(error.text.find("Разблокируйте телефон и нажмите «Импортировать» снова"), std::string::npos);
  EXPECT_NE(error.text.find("«Разрешить»"), std::string::npos);
  EXPECT_NE(error.text.find("«Передача файлов»"), std::string::npos);
  EXPECT_TRUE(carries_mtp_marker(error));
}

TEST(MtpErrors, NoPhoneOnTheBusIsNotAPermissionProblem) {
  DeviceError error = mtp_detect_failure({}, "LIBMTP_ERROR_NO_DEVICE_ATTACHED");
  EXPECT_EQ(error.text.rfind("Android-телефон не найден", 0), 0u);
  EXPECT_FALSE(carries_mtp_marker(error));
}

}  // namespace
}  // namespace device_import
