/*
 * Turns phone operations on Windows into PowerShell command lines and runs them in two ways. A
 * listing collects the script's output under a time limit and throws the phone's own error type on
 * failure. An import fills a DeviceVariant with callbacks and texts and passes it to
 * run_device_import, which uses them to check, download and report. Listings check that the script
 * exists before they start it; imports leave that check to the check_preconditions callback.
 */
#include "plimber/devices/windows_device_import.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/devices/device_errors.h"
#include "plimber/devices/helper_tools.h"
#include "plimber/staging/device_variant_rows.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// A time limit from the command line as the runner takes it (a whole number of seconds that fits).
int seconds_limit(int64_t seconds) {
  // Clamped while still 64 bits wide: -5 becomes 0, and 1 << 40 becomes the largest int instead of
  // losing its upper bits in the cast.
  return static_cast<int>(std::clamp<int64_t>(seconds, 0, std::numeric_limits<int>::max()));
}

struct WindowsSide {
  fs::path script;
  const char* stopped_text;      // a listing that ran into its time limit
  const char* list_failed_text;  // a failed listing without output
};

// Failure is the exception type to throw, so one body serves both phones and callers can still
// catch them apart.
template <class Failure>
std::string list_with_script(const Host& host, const WindowsSide& side, int64_t timeout, int64_t limit) {
  WindowsScriptArguments arguments;
  arguments.limit = limit;
  CommandResult result;
  try {
    result =
        run_helper(host, windows_script_command(side.script, "list", arguments), seconds_limit(timeout));
  } catch (const CommandTimeout&) {
    // Whatever the script printed before it was stopped is not shown; the fixed text replaces it.
    throw Failure(side.stopped_text);
  }
  // Trimmed before the test for emptiness, so a failed script that printed only blank lines gets
  // the fallback text.
  const std::string output = trim(result.output);
  if (result.exit_code != 0) throw Failure(output.empty() ? side.list_failed_text : output);
  return output;
}

WindowsSide iphone_side(const Host& host) {
  return {windows_iphone_script(host),
          "iPhone stopped responding. Reconnect the phone, unlock it, and start import again.",
          "Не удалось прочитать iPhone через Windows Shell."};
}

WindowsSide android_side(const Host& host) {
  return {windows_android_script(host),
          "Android stopped responding. Reconnect the phone, unlock it, and select File transfer / MTP.",
          "Не удалось прочитать Android через Windows Shell."};
}

// The row with the script's download and the texts both Windows imports share.
DeviceVariant windows_variant(DeviceVariantRow row, const fs::path& script, const char* phone,
                              std::vector<std::string> search_lines, int idle_limit,
                              const char* failure_message, const char* no_media_text) {
  // Starts from the row's values and replaces those that depend on the script. The result is not
  // complete: both callers still set check_preconditions and raise.
  DeviceVariant v = device_variant_row(row);
  // The line counting the files already in the journal, when there is one, comes ahead of these
  // search lines.
  v.search_lines = search_lines_after_known(phone, std::move(search_lines));
  // Script and idle limit are captured by value because the callback runs after this function has
  // returned.
  v.download = [script, idle_limit](const DownloadRequest& d) {
    WindowsScriptArguments arguments{d.staging, d.request.limit, d.request.media_filter, d.skip_manifest};
    return d.stream(windows_script_command(script, "download", arguments), idle_limit);
  };
  // Captures only the pointer to the message, so callers have to pass text that outlives the
  // variant, such as a string literal.
  v.download_failure_text = [failure_message](const CommandResult& result, const ImportSummary& partial) {
    return command_error(failure_message, result.command, result) + partial_result_block(partial);
  };
  v.no_media_text = no_media_text;
  return v;
}

}  // namespace

fs::path windows_iphone_script(const Host& host) {
  return host.project_root / "tools" / "iphone_windows_shell.ps1";
}
fs::path windows_android_script(const Host& host) {
  return host.project_root / "tools" / "android_windows_shell.ps1";
}

Command windows_script_command(const fs::path& script, const std::string& sub_command,
                               const WindowsScriptArguments& arguments) {
  // PowerShell hands everything after the -File path to the script, so its own options have to
  // stand before it and the sub-command directly after it.
  Command command = {"powershell.exe",   "-NoLogo", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden",
                     "-ExecutionPolicy", "Bypass",  "-File",      script.string(),   sub_command};
  if (arguments.output) command.insert(command.end(), {"-Output", arguments.output->string()});
  if (arguments.limit) command.insert(command.end(), {"-Limit", std::to_string(*arguments.limit)});
  if (arguments.media != "all") command.insert(command.end(), {"-Media", arguments.media});
  if (arguments.skip_manifest)
    command.insert(command.end(), {"-SkipManifest", arguments.skip_manifest->string()});
  return command;
}

void ensure_windows_iphone_helper(const Host& host) {
  std::error_code ec;
  // With an error code exists() returns false instead of throwing, so a path that cannot be
  // examined is also reported as not found. The Android check works the same way.
  if (!fs::exists(windows_iphone_script(host), ec))
    throw IPhoneImportError("Не найден Windows iPhone helper: " +
                            printable_path(windows_iphone_script(host)));
}

void ensure_windows_android_helper(const Host& host) {
  std::error_code ec;
  if (!fs::exists(windows_android_script(host), ec))
    throw AndroidImportError("Не найден Windows Android helper: " +
                             printable_path(windows_android_script(host)));
}

std::string list_iphone_files_windows(const Host& host, int64_t timeout, int64_t limit) {
  ensure_windows_iphone_helper(host);
  return list_with_script<IPhoneImportError>(host, iphone_side(host), timeout, limit);
}

std::string list_android_files_windows(const Host& host, int64_t timeout, int64_t limit) {
  ensure_windows_android_helper(host);
  return list_with_script<AndroidImportError>(host, android_side(host), timeout, limit);
}

int windows_iphone_idle_limit(int64_t timeout) {
  // Converted first, so that two ints are compared: 30 gives 30, 600 gives 120, and a negative
  // time-out gives 0.
  return std::min(seconds_limit(timeout), WINDOWS_IPHONE_IDLE_TIMEOUT_SECONDS);
}

DeviceImportOutcome import_from_iphone_windows(const Host& host, const DeviceImportRequest& request,
                                               int64_t timeout) {
  DeviceVariant v =
      windows_variant(DeviceVariantRow::iphone_windows, windows_iphone_script(host), "iPhone",
                      {"Ищу iPhone через Windows Shell...", "Сканирую фото и видео на iPhone...",
                       "FILTER: media=" + request.media_filter},
                      windows_iphone_idle_limit(timeout), "Скачивание с iPhone через Windows прервалось.",
                      "Файлы с iPhone скачались, но Сорвена не нашел среди них фото/видео.");
  // Holds a reference to the caller's host, which is valid here because the variant is used up
  // before this function returns.
  v.check_preconditions = [&host] { ensure_windows_iphone_helper(host); };
  v.raise = [](const std::string& text) { throw IPhoneImportError(text); };
  return run_device_import(host, v, request);
}

// Takes no time-out: the idle limit is a constant, while the iPhone import can shorten its own.
DeviceImportOutcome import_from_android_windows(const Host& host, const DeviceImportRequest& request) {
  DeviceVariant v = windows_variant(
      DeviceVariantRow::android_windows, windows_android_script(host), "Android",
      {"Ищу Android через Windows MTP...", "FILTER: media=" + request.media_filter},
      WINDOWS_ANDROID_IDLE_TIMEOUT_SECONDS, "Скачивание с Android через Windows MTP прервалось.",
      "Файлы с Android скачались, но Сорвена не нашел среди них фото/видео.");
  v.check_preconditions = [&host] { ensure_windows_android_helper(host); };
  v.raise = [](const std::string& text) { throw AndroidImportError(text); };
  return run_device_import(host, v, request);
}

}  // namespace plimber
