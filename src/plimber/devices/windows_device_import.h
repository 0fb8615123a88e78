// Phones on Windows: both kinds are portable devices reached through two PowerShell scripts used
// in place from the project root (tools/iphone_windows_shell.ps1, tools/android_windows_shell.ps1).
// The scripts take "list" or "download" with -Output, -Limit, -Media and -SkipManifest, print the
// device progress lines and exit 0 on success. Listings run with a time limit; downloads stream
// and are stopped after an idle limit (the runner appends its idle line). Imports follow the
// device import run with the Windows rows, writing the skip manifest (CR LF) unless full check.
// The public iPhone and Android operations hand over to these on Windows. Stateless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "plimber/common/host.h"
#include "plimber/staging/device_import_run.h"

namespace plimber {

std::filesystem::path windows_iphone_script(const Host& host);   // tools/iphone_windows_shell.ps1
std::filesystem::path windows_android_script(const Host& host);  // tools/android_windows_shell.ps1

struct WindowsScriptArguments {
  std::optional<std::filesystem::path> output;
  std::optional<int64_t> limit;
  std::string media = "all";  // "all" is never written
  std::optional<std::filesystem::path> skip_manifest;
};

// "powershell.exe" "-NoLogo" ... "-File" <script> <sub-command>, then "-Output", "-Limit",
// "-Media" (not for "all") and "-SkipManifest", each only when present, in that order.
Command windows_script_command(const std::filesystem::path& script, const std::string& sub_command,
                               const WindowsScriptArguments& arguments);

// Throw "Не найден Windows iPhone helper: " (IPhoneImportError) or "Не найден Windows Android
// helper: " (AndroidImportError) and the script path when the script does not exist.
void ensure_windows_iphone_helper(const Host& host);
void ensure_windows_android_helper(const Host& host);

// "list" "-Limit" <limit> with a time limit of `timeout` seconds; the trimmed output.
std::string list_iphone_files_windows(const Host& host, int64_t timeout = 60, int64_t limit = 30);
std::string list_android_files_windows(const Host& host, int64_t timeout = 60, int64_t limit = 30);

// The iPhone download's idle limit: the smaller of the import's time-out and 120 s.
int windows_iphone_idle_limit(int64_t timeout);

DeviceImportOutcome import_from_iphone_windows(const Host& host, const DeviceImportRequest& request,
                                               int64_t timeout = 600);
DeviceImportOutcome import_from_android_windows(const Host& host, const DeviceImportRequest& request);

}  // namespace plimber
