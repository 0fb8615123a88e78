/*
 * Lists, inspects and imports iPhone files, and restarts the service that connects the phone.
 * Windows calls are handed to the Windows functions or refused at the top of each operation;
 * elsewhere the needed helper is ensured, run, and its exit status turned into a result or an
 * IPhoneImportError. Failure texts of listings and imports pass through one function that adds
 * reconnection advice when they point to usbmuxd. The import itself is driven by a shared runner,
 * which receives the iPhone-specific steps as callbacks.
 */
#include "plimber/devices/iphone_import.h"

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/devices/device_errors.h"
#include "plimber/devices/helper_tools.h"
#include "plimber/devices/windows_device_import.h"
#include "plimber/staging/device_variant_rows.h"

namespace plimber {

namespace {

// Runs a collect-all helper command; a failure is the helper's trimmed output, or the default
// text when it printed nothing, wrapped for usbmuxd.
std::string run_listing(const Host& host, const Command& command, const std::string& default_failure) {
  // No time limit is imposed on the process here; the limit travels to the helper as its own
  // --timeout argument.
  const CommandResult result = run_helper(host, command);
  const std::string output = trim(result.output);
  if (result.exit_code != 0)
    throw IPhoneImportError(iphone_error_text(host, output.empty() ? default_failure : output));
  return output;
}

// pkexec's own exit statuses: the password dialog was closed; authorisation was refused.
constexpr int kPkexecDismissed = 126;
// A missing pkexec does not show up as this status: run_helper throws CommandStartError for it,
// which the repair handles separately.
constexpr int kPkexecNotAuthorized = 127;

const char* kRepairWithoutPkexecText =
    "Не удалось восстановить подключение iPhone: на компьютере нет программы pkexec, которая спрашивает пароль "
    "администратора.\n\nУстановите пакет policykit-1 (sudo apt install policykit-1) или выполните в терминале: "
    "sudo systemctl restart usbmuxd";
const char* kRepairCancelledText =
    "Восстановление подключения iPhone отменено: окно с паролем администратора закрыто.\n\nНажмите "
    "«Восстановить iPhone» ещё раз и введите пароль или выполните в терминале: sudo systemctl restart usbmuxd";
const char* kRepairRefusedText =
    "Не удалось восстановить подключение iPhone: система не дала прав администратора (неверный пароль или у этой "
    "учётной записи нет таких прав).\n\nПопросите администратора компьютера выполнить в терминале: sudo systemctl "
    "restart usbmuxd";

}  // namespace

// Plain case-sensitive substring search. The extra marker counts on Linux only, so the same text
// can be a usbmuxd error there and an ordinary one elsewhere.
bool is_usbmuxd_error(const Host& host, std::string_view text) {
  for (const char* marker : USBMUXD_ERROR_MARKERS)
    if (text.find(marker) != std::string_view::npos) return true;
  return host.os == Os::linux && text.find(LINUX_USBMUXD_MARKER) != std::string_view::npos;
}

// Text without a marker comes back unchanged. Wrapped text still contains the original, marker
// included, so a second pass would wrap it again: apply this once, at the point of throwing.
std::string iphone_error_text(const Host& host, const std::string& text) {
  if (!is_usbmuxd_error(host, text)) return text;
  const char* lost = host.os == Os::linux ? "Служба подключения iPhone (usbmuxd) не запущена или не отвечает."
                                          : "macOS временно потеряла службу подключения iPhone.";
  return std::string(lost) +
         "\n\nВ приложении нажмите «Восстановить iPhone», введите пароль администратора, потом отключите и "
         "снова подключите iPhone, разблокируйте его и повторите импорт.\n\nТехнические детали:\n" +
         text;
}

std::string list_iphone_files(const Host& host, int64_t timeout, int64_t limit) {
  if (host.os == Os::windows) return list_iphone_files_windows(host, timeout, limit);
  ensure_afc_helper(host);
  return run_listing(host,
                     {afc_helper_program(host).string(), "list", "--timeout", std::to_string(timeout),
                      "--limit", std::to_string(limit)},
                     "Не удалось проверить iPhone.");
}

// On Windows the diagnostics are simply a listing limited to 10 files.
std::string debug_iphone_devices(const Host& host, int64_t timeout) {
  if (host.os == Os::windows) return list_iphone_files_windows(host, timeout, 10);
  ensure_helper(host);
  return run_listing(host,
                     {phone_helper_program(host).string(), "debug", "--timeout", std::to_string(timeout)},
                     "Не удалось получить диагностику iPhone.");
}

std::string list_iphone_directory(const Host& host, const std::string& path, int64_t timeout) {
  if (host.os == Os::windows)
    throw IPhoneImportError(
        "Просмотр произвольных папок iPhone на Windows пока не реализован. Используйте iphone-list.");
  ensure_afc_helper(host);
  // The helper gets the path exactly as given; only the message uses the printable form, and only
  // when the helper failed without printing anything.
  return run_listing(
      host, {afc_helper_program(host).string(), "ls", "--path", path, "--timeout", std::to_string(timeout)},
      "Не удалось открыть папку iPhone: " + printable_text(path));
}

// Returns the path from the first line that holds one, or an empty string. A line starting with
// "/" is taken whole; otherwise the text after the first space is taken if " /" occurs in it. So
// "12 /DCIM/IMG 1.JPG" gives "/DCIM/IMG 1.JPG", spaces in the name included. What precedes the
// path must therefore be a single word without spaces.
std::string first_media_path_in_listing(const std::string& listing) {
  size_t start = 0;
  // The last line needs no line feed: end becomes the size, and start then moves past it, which
  // ends the loop. An empty listing makes one pass over an empty line.
  while (start <= listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    if (starts_with(line, "/")) return line;
    if (line.find(" /") != std::string::npos) return line.substr(line.find(' ') + 1);
    start = end + 1;
  }
  return {};
}

std::string first_iphone_media_path(const Host& host, int64_t timeout) {
  if (host.os == Os::windows) {
    const std::string path = first_media_path_in_listing(list_iphone_files_windows(host, timeout, 1));
    if (path.empty()) throw IPhoneImportError("Не удалось найти первый медиа-файл на iPhone.");
    // Lines were split at line feeds only, so a carriage return could still be at the end of the
    // path.
    return trim(path);
  }
  ensure_afc_helper(host);
  const std::string program = afc_helper_program(host).string();
  const CommandResult result = run_helper(host, {program, "first", "--timeout", std::to_string(timeout)});
  // Unlike the listings, this failure text is composed by command_error, with the command
  // shortened to the program and "first", leaving out the timeout.
  if (result.exit_code != 0)
    throw IPhoneImportError(iphone_error_text(
        host, command_error("Не удалось найти первый медиа-файл на iPhone.", {program, "first"}, result)));
  return trim(result.output);
}

DeviceImportOutcome import_from_iphone(const Host& host, const DeviceImportRequest& request,
                                       int64_t timeout) {
  if (host.os == Os::windows) return import_from_iphone_windows(host, request, timeout);

  const bool on_linux = host.os == Os::linux;
  // Starts from the table row for this system and fills in the parts that need the host, the
  // timeout or iPhone wording.
  DeviceVariant v =
      device_variant_row(on_linux ? DeviceVariantRow::iphone_linux : DeviceVariantRow::iphone_macos);
  // This callback and the failure text hold the host by reference, so the variant must not outlive
  // this call.
  v.check_preconditions = [&host] { ensure_afc_helper(host); };
  v.search_lines = search_lines_after_known("iPhone", {});
  v.download = [timeout](const DownloadRequest& d) {
    return d.stream(helper_download_command(afc_helper_program(d.host), d, timeout, /*limit_first=*/false));
  };
  v.download_failure_text = [&host](const CommandResult& result, const ImportSummary& partial) {
    // Media already sorted before the break changes the message: with 3 found, the text says the
    // download was interrupted and ends with the partial result; with 0 it is a plain failure. In
    // both cases the usbmuxd check comes last, over the complete text.
    if (partial.media_found > 0)
      return iphone_error_text(
          host, command_error("Скачивание с iPhone прервалось, но часть файлов удалось разложить.",
                              result.command, result) +
                    partial_result_block(partial));
    return iphone_error_text(host,
                             command_error("Не удалось скачать файлы с iPhone.", result.command, result));
  };
  v.no_media_text = "Файлы с iPhone скачались, но Сорвена не нашёл среди них фото/видео.";
  // Lets the shared runner report failures as this source's own error type.
  v.raise = [](const std::string& text) { throw IPhoneImportError(text); };
  return run_device_import(host, v, request);
}

std::string repair_iphone_connection(const Host& host) {
  Command command;
  switch (host.os) {
    case Os::windows:
      throw IPhoneImportError(
          "Восстановление usbmuxd относится только к macOS.\n\nНа Windows отключите кабель, подключите "
          "iPhone "
          "снова, разблокируйте его и подтвердите доступ к фото.");
    case Os::macos:
      // usbmuxd ends on SIGQUIT and launchd starts it again at once.
      command = {"osascript", "-e",
                 "do shell script \"killall -QUIT usbmuxd\" with administrator privileges with prompt "
                 "\"Сорвене нужно восстановить подключение к iPhone.\""};
      break;
    case Os::linux:
      // The administrator prompt of the desktop (polkit) in place of the macOS one.
      command = {"pkexec", "systemctl", "restart", "usbmuxd"};
      break;
  }
  CommandResult result;
  try {
    // Run without a time limit, so the password dialog may stay open as long as the user needs.
    result = run_helper(host, command);
  } catch (const CommandStartError&) {
    // The replacement text speaks of pkexec, so on macOS a failed start of osascript goes on as
    // CommandStartError.
    if (host.os != Os::linux) throw;
    throw IPhoneImportError(kRepairWithoutPkexecText);
  }
  const std::string output = trim(result.output);
  // Must come before the general check below, which would catch 126 and 127 too and lose the
  // specific explanation. The codes have this meaning for pkexec only, hence the Linux condition.
  if (host.os == Os::linux && (result.exit_code == kPkexecDismissed || result.exit_code == kPkexecNotAuthorized)) {
    throw IPhoneImportError((result.exit_code == kPkexecDismissed ? kRepairCancelledText : kRepairRefusedText) +
                            (output.empty() ? std::string() : "\n\nТехнические детали: " + output));
  }
  // The text is not passed through iphone_error_text, because that advice tells the user to start
  // this same repair.
  if (result.exit_code != 0) {
    throw IPhoneImportError("Не удалось восстановить подключение iPhone." +
                            (output.empty() ? "" : "\n\n" + output));
  }
  return "Служба подключения iPhone перезапущена.\n\nТеперь отключите кабель, подключите iPhone снова, "
         "разблокируйте его, подтвердите доверие компьютеру, если появится запрос, и повторите импорт.";
}

}  // namespace plimber
