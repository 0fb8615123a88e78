// The failures a family meets when a phone does not give its photos, each as a ready Russian text
// that says what to do, kept apart from the library's own wording (the detail). Markers the
// backend looks for sit in the detail: PLIMBER_USBMUXD_UNAVAILABLE (the iPhone connection
// service is not running) and the MTP permission markers (MTP_OPEN_FAILED, libusb_claim_interface,
// failed to open session) that make the backend ask for the phone's "ДА" and retry.
// All are phone-wide (DeviceError scope device).
#pragma once

#include <string>

#include "device_source.h"

namespace device_import {

inline constexpr const char* kUsbmuxdMarker = "PLIMBER_USBMUXD_UNAVAILABLE";

DeviceError usbmuxd_unavailable(const std::string& detail);
DeviceError iphone_not_found(const std::string& detail);
DeviceError iphone_trust_pending(const std::string& detail);
DeviceError iphone_locked(const std::string& detail);
DeviceError iphone_pairing_denied(const std::string& detail);
DeviceError iphone_connection_failed(const std::string& detail);
// The phone still refused this computer after its stale pairing record was dropped.
DeviceError iphone_forgot_this_computer(const std::string& detail);
// The phone's lockdown service gave no answer within the time-out.
DeviceError iphone_not_answering(int timeout_seconds, const std::string& detail);

DeviceError android_not_found(const std::string& detail);
DeviceError android_charging_only(const std::string& detail);
DeviceError usb_device_busy(const std::string& detail);
DeviceError android_locked_no_storage(const std::string& detail);
DeviceError usb_permission_denied(const std::string& device_node);
DeviceError camera_not_found(const std::string& detail);
// An Android phone lost in the middle of a download (cable, lock): what arrived stays staged.
DeviceError android_connection_lost(const std::string& detail);

// The lines printed once while the helper waits for the family: the phone shows "Trust this
// computer?", or it is locked and must be unlocked before it can be trusted.
inline constexpr const char* kTrustWaitLine =
    "На iPhone открыт вопрос «Доверять этому компьютеру?». Разблокируйте iPhone и нажмите «Доверять» — жду...";
inline constexpr const char* kUnlockWaitLine = "iPhone заблокирован. Разблокируйте его код-паролем — жду...";
// Printed once when the phone has forgotten this computer (lockdown InvalidHostID) and the stale
// pairing record is dropped, so that the phone asks again.
inline constexpr const char* kForgottenRepairLine =
    "iPhone забыл этот компьютер. Удаляю устаревшую запись о доверии — на iPhone снова появится вопрос "
    "«Доверять этому компьютеру?»: разблокируйте iPhone и нажмите «Доверять».";

}  // namespace device_import
