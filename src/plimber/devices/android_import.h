// The Android source: listing and import. A phone offers its files over MTP ("Передача файлов")
// or the more limited PTP ("Передача фото"). MTP goes first, through bin/PlimberMTPImport; when
// the phone has not yet allowed access (a permission marker in the output) the download is tried
// once more after 8 s. When MTP fails in any way of its own (not a state the phone is in for
// both protocols, is_shared_phone_state), a short PTP listing through bin/PlimberPhoneImport
// probes whether the phone is there in PTP mode, and if so the import goes on over PTP in the
// same Android staging folder. A failure text starts with the helper's own sentence when it
// printed one (the ready text before "Технические детали: ", or the silence time-out's line). Linux hands downloads the skip manifest
// (--skip-manifest) unless the import is a full check; on Windows both operations go to the
// Windows script (windows_device_import.h).
//
// Failures are AndroidImportError with a ready text; a cancel is ImportCancelled and never falls
// back; a helper or compiler that cannot start is CommandStartError. Stateless; caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plimber/common/host.h"
#include "plimber/staging/device_import_run.h"

namespace plimber {

// Texts in an MTP helper's output that mean the phone has not (yet) allowed access to its data.
inline constexpr const char* MTP_PERMISSION_ERROR_MARKERS[] = {
    "MTP_OPEN_FAILED", "MTP_OPEN_TIMEOUT", "failed to open session", "Unable to initialize device",
    "libusb_claim_interface"};
inline constexpr std::chrono::milliseconds MTP_PERMISSION_RETRY_WAIT{8000};

bool is_android_mtp_permission_error(std::string_view output);

// Whether an MTP failure is a state of the phone itself that PTP, over the same USB interface,
// meets as well: the interface held by another program (USB_INTERFACE_BUSY), a locked phone
// without storage (MTP_NO_STORAGE), a phone gone silent. Such a failure is not followed by the
// PTP fallback, so its own text reaches the family.
bool is_shared_phone_state(std::string_view failure);

// Paragraphs that tell the user what to do on the phone, then "Технические детали:" and the text.
std::string android_mtp_error_text(const std::string& text);
std::string android_ptp_error_text(const Host& host, const std::string& text);

// The MTP listing, else the PTP listing (time-out 20), else a failure.
std::string list_android_files(const Host& host, int64_t limit = 30);
// Absent when MTP did not answer: no helper, a failed run, no output or an "ERROR:" line.
std::optional<std::string> list_android_files_via_mtp(const Host& host, int64_t limit = 30);
// Absent when no phone is seen: no helper, a failed run, no output or "BROWSER_DEVICES: 0".
std::optional<std::string> list_android_files_via_ptp(const Host& host, int64_t limit = 30,
                                                      int64_t timeout = 20);

// MTP, then the PTP fallback when the probe (limit 1, time-out 8) sees the phone.
DeviceImportOutcome import_from_android(const Host& host, const DeviceImportRequest& request);
DeviceImportOutcome import_from_android_via_mtp(const Host& host, const DeviceImportRequest& request);
DeviceImportOutcome import_from_android_via_ptp(const Host& host, const DeviceImportRequest& request,
                                                int64_t timeout = 600);

// Streams the MTP download; on a failure with a permission marker reports the request for "ДА",
// waits `wait` (the cancel flag is looked at every 0.2 s) and runs it once more. A second failure
// carries both runs' output around the line "--- Повтор после подтверждения доступа ---".
CommandResult run_mtp_download_with_permission_retry(
    const DownloadRequest& download, const Command& command,
    std::chrono::milliseconds wait = MTP_PERMISSION_RETRY_WAIT);

}  // namespace plimber
