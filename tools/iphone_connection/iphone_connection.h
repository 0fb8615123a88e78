// Reaching an iPhone on Linux: the usbmuxd daemon brokers the USB connection, lockdownd on the
// phone hands out services once this computer is trusted. Used by PlimberAFCImport (downloads)
// and PlimberPhoneImport debug (diagnostics).
//
// usbmuxd is asked first, because without it libimobiledevice reports "no device" as if no phone
// were attached. The address comes from USBMUXD_SOCKET_ADDRESS when set (libusbmuxd reads it),
// which is how the tests put a fake iPhone in place of the daemon.
#pragma once

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <memory>
#include <string>
#include <vector>

#include "device_source.h"
#include "progress_lines.h"

namespace device_import {

struct UsbmuxdDevice {
  std::string udid;
  bool over_usb = true;
};

// The phones usbmuxd sees. When the daemon does not answer: on Linux usbmuxd_unavailable() if an
// Apple device is on the USB bus (then the service is truly broken), else iphone_not_found()
// (udev starts usbmuxd only when an iPhone is plugged in); elsewhere usbmuxd_unavailable().
std::vector<UsbmuxdDevice> usbmuxd_devices();

// The Russian failure for a lockdown handshake result (never called with success).
DeviceError lockdown_failure(lockdownd_error_t result, const std::string& udid);

// A short word for the pairing state of one phone, for diagnostics: "paired", "trust pending",
// "passcode", "denied", or the lockdown error text.
std::string pairing_state(const std::string& udid);

// An open lockdown session with the first iPhone. While the phone asks "Trust this computer?"
// (or is locked before the first trust) the handshake is retried until `timeout_seconds` have
// passed, with kTrustWaitLine (or kUnlockWaitLine) printed once; an iPhone that usbmuxd does not list is waited for
// 10 seconds at most. A phone that has forgotten this computer (InvalidHostID) has its stale
// pairing record dropped once, with kForgottenRepairLine, and is paired again. A lockdownd that
// does not answer at all ends the process with status 1 and the Russian text once the
// time-out is over. Throws DeviceError with the Russian explanation.
class IphoneSession {
 public:
  static std::unique_ptr<IphoneSession> connect(int timeout_seconds, ProgressLines& lines);
  ~IphoneSession();
  IphoneSession(const IphoneSession&) = delete;
  IphoneSession& operator=(const IphoneSession&) = delete;

  idevice_t device() const { return device_; }
  lockdownd_client_t lockdown() const { return lockdown_; }
  // "iPhone Маши (iPhone14,5, iOS 17.5, <udid>)"
  const std::string& description() const { return description_; }
  const std::string& udid() const { return udid_; }

 private:
  IphoneSession() = default;

  idevice_t device_ = nullptr;
  lockdownd_client_t lockdown_ = nullptr;
  std::string description_;
  std::string udid_;
};

}  // namespace device_import
