#include "iphone_connection.h"

#include <plist/plist.h>
#include <usbmuxd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "cancellation.h"
#include "phone_errors.h"
#include "usb_phone_scan.h"

namespace device_import {

namespace {

const char* kLabel = "PlimberAFCImport";
constexpr int kNoPhoneWaitSeconds = 10;

std::string lockdown_text(lockdownd_error_t result) {
  const char* name = "";
  switch (result) {
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
      name = " PairingDialogResponsePending";
      break;
    case LOCKDOWN_E_PASSWORD_PROTECTED:
      name = " PasswordProtected";
      break;
    case LOCKDOWN_E_USER_DENIED_PAIRING:
      name = " UserDeniedPairing";
      break;
    case LOCKDOWN_E_INVALID_HOST_ID:
      name = " InvalidHostID";
      break;
    case LOCKDOWN_E_SSL_ERROR:
      name = " SSLError";
      break;
    case LOCKDOWN_E_MUX_ERROR:
      name = " MuxError";
      break;
    default:
      break;
  }
  return fmt::format("lockdownd error {}{}", static_cast<int>(result), name);
}

std::string string_value(lockdownd_client_t lockdown, const char* key) {
  plist_t node = nullptr;
  std::string value;
  if (lockdownd_get_value(lockdown, nullptr, key, &node) == LOCKDOWN_E_SUCCESS && node) {
    char* text = nullptr;
    if (plist_get_node_type(node) == PLIST_STRING) plist_get_string_val(node, &text);
    if (text) value = text;
    free(text);
  }
  plist_free(node);
  return value;
}

// Results that the phone turns into success once its user acts: keep trying until the time-out.
bool waits_for_the_user(lockdownd_error_t result) {
  return result == LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING || result == LOCKDOWN_E_PASSWORD_PROTECTED;
}

}  // namespace

std::vector<UsbmuxdDevice> usbmuxd_devices() {
  usbmuxd_device_info_t* list = nullptr;
  int count = usbmuxd_get_device_list(&list);
  if (count < 0) {
    const char* address = std::getenv("USBMUXD_SOCKET_ADDRESS");
    const std::string detail = fmt::format("usbmuxd at {} does not answer (usbmuxd_get_device_list {})",
                                           address && *address ? address : "/var/run/usbmuxd", count);
#ifdef __linux__
    // udev starts usbmuxd when an iPhone is plugged in: without one, a silent usbmuxd is normal.
    // (macOS runs its usbmuxd always, so there a silent one is the broken service.)
    if (!apple_device_plugged_in(scan_usb_phones(system_usb_devices_folder()))) {
      throw iphone_not_found(detail + "; no Apple device (05ac) on the USB bus");
    }
#endif
    throw usbmuxd_unavailable(detail);
  }
  std::vector<UsbmuxdDevice> devices;
  for (int i = 0; i < count; ++i) {
    devices.push_back(UsbmuxdDevice{list[i].udid, list[i].conn_type == CONNECTION_TYPE_USB});
  }
  usbmuxd_device_list_free(&list);
  return devices;
}

DeviceError lockdown_failure(lockdownd_error_t result, const std::string& udid) {
  const std::string detail = lockdown_text(result) + " (" + udid + ")";
  switch (result) {
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
      return iphone_trust_pending(detail);
    case LOCKDOWN_E_PASSWORD_PROTECTED:
      return iphone_locked(detail);
    case LOCKDOWN_E_USER_DENIED_PAIRING:
      return iphone_pairing_denied(detail);
    default:
      return iphone_connection_failed(detail);
  }
}

std::string pairing_state(const std::string& udid) {
  idevice_t device = nullptr;
  if (idevice_new_with_options(&device, udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) return "not reachable";
  lockdownd_client_t lockdown = nullptr;
  lockdownd_error_t result = lockdownd_client_new_with_handshake(device, &lockdown, kLabel);
  std::string state;
  switch (result) {
    case LOCKDOWN_E_SUCCESS:
      state = "paired";
      break;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
      state = "trust pending";
      break;
    case LOCKDOWN_E_PASSWORD_PROTECTED:
      state = "passcode";
      break;
    case LOCKDOWN_E_USER_DENIED_PAIRING:
      state = "denied";
      break;
    default:
      state = lockdown_text(result);
  }
  if (lockdown) lockdownd_client_free(lockdown);
  idevice_free(device);
  return state;
}

std::unique_ptr<IphoneSession> IphoneSession::connect(int timeout_seconds, ProgressLines& lines) {
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::seconds(timeout_seconds);
  // A phone plugged in a moment ago shows up within seconds; with none at all the family should
  // not wait the whole time-out, which is there for the trust dialog.
  const auto no_phone_deadline = started + std::chrono::seconds(std::min(timeout_seconds, kNoPhoneWaitSeconds));
  const std::atomic<bool>& cancel = termination_flag();
  // libimobiledevice waits for a lockdownd answer far longer than --timeout and cannot be
  // interrupted: one call that has not come back a little after the time-out (a margin over the
  // loop's 1 s pause between attempts, then the watchdog's grace) ends the process. Touched
  // before each attempt, so a slow machine never mistakes the loop's own pause for a silence.
  constexpr int kMarginSeconds = 2;
  StallWatchdog silent_phone(std::chrono::seconds(timeout_seconds + kMarginSeconds), cancel,
                             [&lines, timeout_seconds](bool cancelled) {
    if (!cancelled) {
      const DeviceError error = iphone_not_answering(timeout_seconds, "lockdownd did not answer");
      lines.text(error.text);
      lines.text("Технические детали: " + error.detail);
    }
    std::fflush(stdout);
    ::_exit(cancelled ? kCancelledExitStatus : 1);
  });
  bool told_to_trust = false;
  bool told_to_unlock = false;
  bool forgotten_repaired = false;
  while (true) {
    silent_phone.touch();
    std::vector<UsbmuxdDevice> devices = usbmuxd_devices();
    std::string udid;
    for (const UsbmuxdDevice& device : devices) {
      if (device.over_usb) {
        udid = device.udid;
        break;
      }
    }
    if (!udid.empty()) {
      auto session = std::unique_ptr<IphoneSession>(new IphoneSession());
      if (idevice_new_with_options(&session->device_, udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) {
        throw iphone_not_found("idevice_new failed for " + udid);
      }
      lockdownd_error_t result = lockdownd_client_new_with_handshake(session->device_, &session->lockdown_, kLabel);
      if (result == LOCKDOWN_E_SUCCESS) {
        std::string name = string_value(session->lockdown_, "DeviceName");
        std::string model = string_value(session->lockdown_, "ProductType");
        std::string version = string_value(session->lockdown_, "ProductVersion");
        session->udid_ = udid;
        session->description_ = fmt::format("{} ({}, iOS {}, {})", name.empty() ? "iPhone" : name, model, version, udid);
        return session;
      }
      if (result == LOCKDOWN_E_INVALID_HOST_ID) {
        // The phone was reset or told to forget this computer, and our pairing record is stale:
        // dropped, the next handshake pairs again and the phone asks for trust again.
        if (forgotten_repaired) throw iphone_forgot_this_computer(lockdown_text(result) + " (" + udid + ")");
        forgotten_repaired = true;
        lines.text(kForgottenRepairLine);
        usbmuxd_delete_pair_record(udid.c_str());
        continue;
      }
      if (!waits_for_the_user(result) || std::chrono::steady_clock::now() >= deadline) {
        throw lockdown_failure(result, udid);
      }
      bool& told = result == LOCKDOWN_E_PASSWORD_PROTECTED ? told_to_unlock : told_to_trust;
      if (!told) lines.text(result == LOCKDOWN_E_PASSWORD_PROTECTED ? kUnlockWaitLine : kTrustWaitLine);
      told = true;
    } else if (std::chrono::steady_clock::now() >= no_phone_deadline) {
      throw iphone_not_found("usbmuxd lists no iPhone on USB");
    }
    for (int i = 0; i < 10 && !cancel.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (cancel.load()) throw DeviceError{DeviceError::Scope::device, "Импорт остановлен.", "SIGTERM"};
  }
}

IphoneSession::~IphoneSession() {
  if (lockdown_) lockdownd_client_free(lockdown_);
  if (device_) idevice_free(device_);
}

}  // namespace device_import
