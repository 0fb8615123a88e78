/*
 * Lists and imports the files of an Android phone, trying MTP first and PTP second, and hands both
 * operations to the Windows functions on that system. Each protocol fills in a DeviceVariant with
 * its checks, download command and failure texts, and run_device_import carries it out. The MTP
 * download has its own single retry for a phone that has not yet granted access. Failures of the
 * MTP route arrive as AndroidImportError, whose text then decides whether PTP is probed, so the
 * marker words in these texts steer the control flow.
 */
#include "plimber/devices/android_import.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/devices/device_errors.h"
#include "plimber/devices/helper_tools.h"
#include "plimber/devices/windows_device_import.h"
#include "plimber/staging/device_variant_rows.h"

namespace plimber {

namespace {

constexpr const char* kNoMediaText = "Файлы с Android скачались, но Сорвена не нашёл среди них фото/видео.";

// The helper's own account of a phone-wide failure, which leads the failure text: the ready text
// the helpers print just before "Технические детали: ", or the silence time-out's closing line.
std::optional<std::string> helper_failure_sentence(std::string_view output) {
  std::vector<std::string> lines;
  // The condition is <= so that the piece after the last line feed is taken too; with no line feed
  // left, end is clamped to the size and the next start passes it. Empty output gives one empty
  // line.
  for (size_t start = 0; start <= output.size();) {
    const size_t end = std::min(output.find('\n', start), output.size());
    lines.emplace_back(trim_right(output.substr(start, end - start)));
    start = end + 1;
  }
  // Read from the end, so the latest account wins. With "Телефон заблокирован." followed by
  // "Технические детали: ..." the first of the two lines is returned; if the line before the
  // details is empty or absent, the search goes on upwards.
  for (size_t i = lines.size(); i-- > 0;) {
    if (starts_with(lines[i], "Технические детали: ") && i > 0 && !lines[i - 1].empty()) return lines[i - 1];
    if (starts_with(lines[i], "Телефон перестал отвечать")) return lines[i];
    // This is the line that run_mtp_download_with_permission_retry puts between two runs. Changing
    // its opening words there without changing them here would let the first run's sentence lead
    // the text of a second failure.
    if (starts_with(lines[i], "--- Повтор")) break;  // only the last run counts
  }
  return std::nullopt;
}

std::string with_helper_sentence(const CommandResult& result, const std::string& text) {
  const std::optional<std::string> sentence = helper_failure_sentence(result.output);
  return sentence ? *sentence + "\n\n" + text : text;
}

std::optional<std::string> answered_listing(const Host& host, const Command& command,
                                            std::string_view no_answer) {
  const CommandResult result = run_helper(host, command);
  if (result.exit_code != 0) return std::nullopt;
  std::string output = trim(result.output);
  // A status of 0 is not enough: a helper may exit with 0 and still print that it got nothing. The
  // marker is looked for anywhere in the output, so "Pixel 8" followed by "ERROR: storage locked"
  // counts as no answer.
  if (output.empty() || output.find(no_answer) != std::string::npos) return std::nullopt;
  return output;
}

}  // namespace

bool is_shared_phone_state(std::string_view failure) {
  // The whole failure text is searched, so the time-out line that with_helper_sentence puts in
  // front is found as well. Rewording that line has to be done here and in helper_failure_sentence
  // together.
  for (const char* marker : {"USB_INTERFACE_BUSY", "MTP_NO_STORAGE", "Телефон перестал отвечать"})
    if (failure.find(marker) != std::string_view::npos) return true;
  return false;
}

bool is_android_mtp_permission_error(std::string_view output) {
  for (const char* marker : MTP_PERMISSION_ERROR_MARKERS)
    if (output.find(marker) != std::string_view::npos) return true;
  return false;
}

std::string android_mtp_error_text(const std::string& text) {
  return "Android не отдал файлы через режим «Передача файлов / MTP».\n\nНа телефоне разблокируйте экран, "
         "закройте предупреждение кнопкой «ДА», откройте USB-уведомление и выберите «Передача файлов / MTP». "
         "После сбоя MTP часто помогает отключить кабель и подключить его снова.\n\nДля этого пути "
         "достаточно "
         "обычного USB-режима телефона.\n\nТехнические детали:\n" +
         text;
}

std::string android_ptp_error_text(const Host& host, const std::string& text) {
  const std::string what_to_do =
      "На телефоне откройте уведомление USB и выберите «Передача фото / PTP» или похожий пункт. Экран "
      "телефона "
      "должен быть разблокирован.";
  if (host.os == Os::linux)
    return "Android не отдал фото через режим «Передача фото / PTP».\n\n" + what_to_do +
           "\n\nТехнические детали:\n" + text;
  return "Android не отдал фото через обычный системный режим macOS.\n\n" + what_to_do +
         "\n\nРежим «Передача файлов / MTP» требует отдельного MTP-backend, который на macOS нужно доделать "
         "отдельно.\n\nТехнические детали:\n" +
         text;
}

std::optional<std::string> list_android_files_via_mtp(const Host& host, int64_t limit) {
  // A helper that cannot be made ready is treated like a phone that does not answer, so
  // list_android_files can go on to PTP. Only AndroidImportError is absorbed here.
  try {
    ensure_mtp_helper(host);
  } catch (const AndroidImportError&) {
    return std::nullopt;
  }
  return answered_listing(host, {mtp_helper_program(host).string(), "list", "--limit", std::to_string(limit)},
                          "ERROR:");
}

std::optional<std::string> list_android_files_via_ptp(const Host& host, int64_t limit, int64_t timeout) {
  // ensure_helper reports its trouble as IPhoneImportError even when it is called for Android, so
  // that is the type to catch.
  try {
    ensure_helper(host);
  } catch (const IPhoneImportError&) {
    return std::nullopt;
  }
  return answered_listing(host,
                          {phone_helper_program(host).string(), "list", "--timeout", std::to_string(timeout),
                           "--limit", std::to_string(limit)},
                          "BROWSER_DEVICES: 0");
}

std::string list_android_files(const Host& host, int64_t limit) {
  if (host.os == Os::windows) return list_android_files_windows(host, 60, limit);
  if (auto listing = list_android_files_via_mtp(host, limit)) return *listing;
  if (auto listing = list_android_files_via_ptp(host, limit, 20)) return *listing;
  throw AndroidImportError(android_mtp_error_text(
      "MTP-устройство не открылось, а системный PTP-fallback тоже не увидел Android."));
}

CommandResult run_mtp_download_with_permission_retry(const DownloadRequest& d, const Command& command,
                                                     std::chrono::milliseconds wait) {
  CommandResult first = d.stream(command);
  // The status is tested first: a marker in the output of a successful run causes no retry.
  if (first.exit_code == 0 || !is_android_mtp_permission_error(first.output)) return first;

  // USB_INTERFACE_BUSY and MTP_NO_STORAGE are not among MTP_PERMISSION_ERROR_MARKERS. They only
  // choose the advice here, for output that also holds one of those markers.
  if (first.output.find("USB_INTERFACE_BUSY") != std::string::npos) {
    d.report("Закройте окно телефона в файловом менеджере. Повторю Android MTP через 8 секунд...");
  } else if (first.output.find("MTP_NO_STORAGE") != std::string::npos) {
    d.report("Разблокируйте телефон. Повторю Android MTP через 8 секунд...");
  } else {
    d.report("Подтвердите доступ к данным на телефоне кнопкой «ДА». Повторю Android MTP через 8 секунд...");
  }
  // A steady clock keeps the wait right when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (true) {
    // Checked before the remaining time, so a cancel is noticed even with a wait of zero and also
    // right before the second run.
    if (d.cancelled()) throw ImportCancelled();
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(200)));
  }
  d.report("Повторяю Android MTP после подтверждения доступа...");

  CommandResult second = d.stream(command);
  // Joined only on failure; after a successful retry the caller gets the second run's output
  // alone.
  if (second.exit_code != 0)
    second.output = first.output + "\n--- Повтор после подтверждения доступа ---\n" + second.output;
  return second;
}

DeviceImportOutcome import_from_android_via_mtp(const Host& host, const DeviceImportRequest& request) {
  const bool on_linux = host.os == Os::linux;
  DeviceVariant v = device_variant_row(on_linux ? DeviceVariantRow::android_mtp_linux
                                                : DeviceVariantRow::android_mtp_macos);
  // Holds host by reference, so v must not outlive this call.
  v.check_preconditions = [&host] { ensure_mtp_helper(host); };
  v.search_lines = search_lines_after_known("Android", {"Ищу Android через Передача файлов / MTP..."});
  v.download = [](const DownloadRequest& d) {
    // No time-out is passed for MTP, and limit_first puts "--limit" before "--media" in the
    // command.
    return run_mtp_download_with_permission_retry(
        d, helper_download_command(mtp_helper_program(d.host), d, std::nullopt, /*limit_first=*/true));
  };
  // The layers from the inside out are the command's error with the partial counts, the advice for
  // the phone, and in front the helper's own sentence if it printed one.
  v.download_failure_text = [](const CommandResult& result, const ImportSummary& partial) {
    return with_helper_sentence(
        result, android_mtp_error_text(
                    command_error("Не удалось скачать файлы с Android через MTP.", result.command, result) +
                    partial_result_block(partial)));
  };
  v.no_media_text = kNoMediaText;
  v.raise = [](const std::string& text) { throw AndroidImportError(text); };
  return run_device_import(host, v, request);
}

DeviceImportOutcome import_from_android_via_ptp(const Host& host, const DeviceImportRequest& request,
                                                int64_t timeout) {
  const bool on_linux = host.os == Os::linux;
  DeviceVariant v = device_variant_row(on_linux ? DeviceVariantRow::android_ptp_linux
                                                : DeviceVariantRow::android_ptp_macos);
  v.check_preconditions = [&host] {
    // Turned into AndroidImportError so that callers of the Android import meet one failure type,
    // whichever helper is at fault.
    try {
      ensure_helper(host);
    } catch (const IPhoneImportError& e) {
      throw AndroidImportError(e.what());
    }
  };
  v.search_lines = search_lines_after_known("Android", {"Ищу Android через системный импорт фото/PTP..."});
  // The time-out is captured by value and goes into the helper's command line; this download is
  // run once, without the MTP retry.
  v.download = [timeout](const DownloadRequest& d) {
    return d.stream(helper_download_command(phone_helper_program(d.host), d, timeout, /*limit_first=*/false));
  };
  v.download_failure_text = [&host](const CommandResult& result, const ImportSummary& partial) {
    return with_helper_sentence(
        result, android_ptp_error_text(
                    host, command_error("Не удалось скачать файлы с Android через системный импорт фото/PTP.",
                                        result.command, result) +
                              partial_result_block(partial)));
  };
  v.no_media_text = kNoMediaText;
  v.raise = [](const std::string& text) { throw AndroidImportError(text); };
  return run_device_import(host, v, request);
}

DeviceImportOutcome import_from_android(const Host& host, const DeviceImportRequest& request) {
  if (host.os == Os::windows) return import_from_android_windows(host, request);
  try {
    return import_from_android_via_mtp(host, request);
  } catch (const AndroidImportError& e) {
    // The shared-state test stands first, so no probe is started for a phone that PTP could not
    // reach either. The probe asks for one file within 8. The bare throw passes on the original
    // MTP failure, not a text about the probe.
    if (is_shared_phone_state(e.what()) || !list_android_files_via_ptp(host, 1, 8)) throw;
  }
  if (request.progress) request.progress("MTP не открылся, пробую ограниченный режим Передача фото/PTP...");
  return import_from_android_via_ptp(host, request);
}

}  // namespace plimber
