// The iPhone source: listing, diagnostics, one directory, the first media file, the import into
// the archive and the repair of the connection service. Each operation backs one sub-command
// (iphone-list, iphone-debug, iphone-ls, iphone-first, iphone-import, iphone-repair).
//
// macOS and Linux talk to the phone through bin/PlimberAFCImport (and bin/PlimberPhoneImport for
// the diagnostics), with the same command lines; Linux also hands downloads the skip manifest
// (--skip-manifest) unless the import is a full check. When the helper's output shows that the
// usbmuxd service stopped answering, the failure text is wrapped in three paragraphs telling the
// user to repair the connection. On Windows the listing, diagnostics, first media and import go to
// the Windows script (windows_device_import.h); the directory listing and the repair refuse there.
//
// Every failure is IPhoneImportError with a ready text, except a helper or compiler that cannot be
// started (CommandStartError) and the staging and store failures of the device import run. The
// collect-all runs have no time limit of the backend's: the helper applies --timeout itself.
// Stateless; runs on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plimber/common/host.h"
#include "plimber/staging/device_import_run.h"

namespace plimber {

// The texts in an AFC helper's output that mean usbmuxd stopped answering (macOS codes; on
// Linux also the helper's own marker).
inline constexpr const char* USBMUXD_ERROR_MARKERS[] = {"AMDeviceNotificationSubscribe status=-402653085",
                                                        "status=-402653085", "0xE8000063"};
inline constexpr const char* LINUX_USBMUXD_MARKER = "PLIMBER_USBMUXD_UNAVAILABLE";

bool is_usbmuxd_error(const Host& host, std::string_view text);
// The text unchanged, or, when it holds a usbmuxd marker: what happened, what to do, then
// "Технические детали:" and the text.
std::string iphone_error_text(const Host& host, const std::string& text);

std::string list_iphone_files(const Host& host, int64_t timeout = 60, int64_t limit = 30);
std::string debug_iphone_devices(const Host& host, int64_t timeout = 10);
std::string list_iphone_directory(const Host& host, const std::string& path = "/", int64_t timeout = 10);
std::string first_iphone_media_path(const Host& host, int64_t timeout = 10);

// The device import run with the iPhone row of the host's system. `timeout` goes to the helper.
DeviceImportOutcome import_from_iphone(const Host& host, const DeviceImportRequest& request,
                                       int64_t timeout = 600);

// Restarts the connection service (macOS: osascript with an administrator prompt; Linux: pkexec
// systemctl) and returns what the user should do next. On Linux a missing pkexec, a closed
// password dialog (126) and a refusal (127) each have a text saying what to do instead.
std::string repair_iphone_connection(const Host& host);

// The first device path in a Windows listing: a line starting with "/", or what follows the first
// space of a line holding " /". Empty when no line qualifies.
std::string first_media_path_in_listing(const std::string& listing);

}  // namespace plimber
