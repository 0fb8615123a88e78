// The second copy and what it is for: backup (bring a backup archive up to date), repair (take
// missing or damaged files back from a backup or any folder) and receipt (which files of an
// import's source may be deleted now).
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "plimber/cli/archive_writer.h"
#include "plimber/cli/json_text.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/archive_backup.h"
#include "plimber/engine/archive_repair.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/formatting.h"
#include "plimber/engine/import_receipt.h"
#include "plimber/store/recorded_contents.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Passed as the activity when a lock is acquired, like the texts in the activity namespace. The
// backup text goes with a lock on the backup folder, the repair text with a lock on the archive
// itself.
constexpr std::string_view kBackupActivity = "обновление резервной копии";
constexpr std::string_view kRepairActivity = "восстановление файлов архива";

// An empty list gives an empty string, so callers append the result without a test and the whole
// section disappears. The title brings its own blank line and colon; the count and line end are
// added here. Two lacking files give "Нет в резервной копии: 2" and two indented paths.
std::string file_list(const std::string& title, const std::vector<std::string>& files) {
  if (files.empty()) return "";
  std::string text = title + std::to_string(files.size()) + "\n";
  for (const std::string& file : files) text += "  " + printable_text(file) + "\n";
  return text;
}

// Writes one array of the receipt, for either list. The reason decides the shape of each entry: a
// file without one names its copy in the archive, a file with one gives the reason instead. The
// list's own key plays no part in that choice.
void append_receipt_files(std::string& out, std::string_view key, const std::vector<ReceiptFile>& files) {
  append_json_key(out, key);
  out += '[';
  for (size_t i = 0; i < files.size(); ++i) {
    if (i) out += ", ";
    out += '{';
    append_json_key(out, "path", true);
    append_json_string(out, files[i].source_path);
    append_json_number(out, "size", files[i].size);
    if (files[i].reason.empty()) {
      append_json_key(out, "archive_path");
      append_json_string(out, files[i].archive_path);
    } else {
      append_json_key(out, "reason");
      append_json_string(out, files[i].reason);
    }
    out += '}';
  }
  out += ']';
}

// The runner both stores this string and prints it for --json, so the kept receipt and the printed
// one are the same. The two counts repeat the lengths of the arrays that follow.
std::string receipt_json(const Receipt& r) {
  std::string out = "{";
  append_json_number(out, "session", r.session, true);
  append_json_key(out, "source_type");
  append_json_string(out, r.source_type);
  append_json_key(out, "source_path");
  append_json_string(out, r.source_path);
  append_json_key(out, "started_at");
  append_json_string(out, r.started_at);
  append_json_key(out, "backups");
  out += '[';
  for (size_t i = 0; i < r.backups.size(); ++i) {
    if (i) out += ", ";
    append_json_string(out, r.backups[i]);
  }
  out += ']';
  append_json_number(out, "safe_count", static_cast<int64_t>(r.safe.size()));
  append_json_number(out, "not_safe_count", static_cast<int64_t>(r.not_safe.size()));
  append_receipt_files(out, "safe", r.safe);
  append_receipt_files(out, "not_safe", r.not_safe);
  return out + "}";
}

// Shorter than the JSON on purpose of the reader: files that may be deleted are just counted,
// while those to keep are listed with their reasons.
std::string receipt_text(const Receipt& r) {
  std::string text = "Квитанция импорта №" + std::to_string(r.session) + " (" + printable_text(r.source_path) + ")\n";
  text += "Можно удалить с устройства: " + std::to_string(r.safe.size()) + " — каждый проверен в архиве";
  // The backup copy is mentioned only when the receipt names at least one backup; otherwise the
  // sentence claims a check in the archive alone.
  text += r.backups.empty() ? "\n" : " и в резервной копии\n";
  if (r.not_safe.empty()) return text;
  text += "Не удаляйте: " + std::to_string(r.not_safe.size()) + "\n";
  for (const ReceiptFile& f : r.not_safe)
    text += "  " + printable_text(f.source_path) + ": " + printable_text(f.reason) + "\n";
  return text;
}

// Kept beside the journal under a temporary name renamed into place; false when it could not be.
bool keep_receipt(const fs::path& file, const std::string& json) {
  try {
    create_folders(file.parent_path());
    PartialFile partial(file);
    // The line end makes the stored file one complete line, as the printed form is. A failed write
    // returns before commit, so the receipt doesn't get its final name.
    if (!write_all(partial.fd(), json.data(), json.size()) || !write_all(partial.fd(), "\n", 1)) return false;
    partial.commit(true);
    return true;
  } catch (const Error&) {
    // An Error from making the folder, opening the partial file or committing it becomes false,
    // and the caller can still print the receipt. Exceptions of other types pass through.
    return false;
  }
}

}  // namespace

// Checks both folders, locks the backup, copies what the journal records and reports the outcome.
// The options are shared with the returned runner because parsing fills them after this function
// has ended. The checks come before the lock, so a wrong path is refused before anything is
// acquired in the backup folder.
SubcommandRunner define_backup(CLI::App& command) {
  struct Options {
    std::string archive, to;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder to back up.");
  add_folder_option(command, "--to", options->to, "Backup archive folder (on another disk).");
  return [options] {
    check_archive_folder(options->archive);
    const fs::path archive = resolve_archive_path(options->archive);
    const fs::path backup = resolve_archive_path(options->to);
    std::error_code ec;
    if (!fs::is_directory(archive, ec)) throw Error("Папка архива не найдена: " + path_text(archive));
    check_backup_available(backup);
    // Tested in both directions, since either folder may lie within the other: for the archive /a,
    // both /a/copy and / are refused as a backup, and so is /a itself. A UsageError makes
    // run_backend answer as for a mistyped command line, with status 2.
    if (is_same_or_inside(backup, archive) || is_same_or_inside(archive, backup))
      throw UsageError("Резервная копия должна быть отдельной папкой, не архивом и не папкой внутри него: " +
                       path_text(backup));
    // The lock is on the backup, the folder this command writes its copies to, and is held until
    // the runner returns.
    const ArchiveWriterLock lock = ArchiveWriterLock::acquire(backup, kBackupActivity);
    const std::vector<RecordedContent> files = read_recorded_contents(archive);
    print_progress("Обновляю резервную копию " + printable_path(backup) + ": файлов в архиве " +
                   std::to_string(files.size()));
    BackupOptions backup_options;
    backup_options.progress = print_progress;
    const BackupOutcome outcome = copy_into_backup(archive, backup, files, backup_options);
    std::string text = "\nИтог резервного копирования\n";
    text += "  скопировано: " + std::to_string(outcome.copied) + " (" + format_size(outcome.bytes) + ")\n";
    text += "  уже были: " + std::to_string(outcome.present) + "\n";
    // Two causes make up this number: with 2 files lacking in the backup and 1 without an intact
    // copy in the archive it shows 3, and the two lists below name them separately.
    text += "  не скопировано: " + std::to_string(outcome.lacking.size() + outcome.damaged_in_archive.size()) + "\n";
    // Our own text: the paths in it are printable already, its line ends belong to it.
    if (!outcome.failure.empty()) text += "\n" + outcome.failure + "\n";
    text += file_list("\nНет в резервной копии: ", outcome.lacking);
    text += file_list("\nВ архиве нет целой копии, не скопировано: ", outcome.damaged_in_archive);
    // One value decides both the closing sentence and the status, so the text can't report a full
    // backup while the command returns 1.
    const bool complete = outcome.lacking.empty() && outcome.damaged_in_archive.empty();
    if (complete) text += "Резервная копия в порядке: в ней есть всё, что знает журнал архива.\n";
    print_text(text);
    return complete ? 0 : 1;
  };
}

// Here the archive is the folder being changed, so the lock is taken on it, through
// lock_existing_archive, which also refuses a missing folder. The lock lasts until the report is
// printed. The status is 1 as long as a wanted file was not found, even if others were restored.
SubcommandRunner define_repair(CLI::App& command) {
  struct Options {
    std::string archive, from;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder to repair.");
  add_folder_option(command, "--from", options->from, "Backup archive or any folder holding the lost files.");
  return [options] {
    check_archive_folder(options->archive);
    const ArchiveWriterLock lock = lock_existing_archive(options->archive, kRepairActivity);
    const RepairReport report = repair_archive(options->archive, options->from, print_progress);
    std::string text = "\nИтог восстановления\n";
    text += "  нужно было восстановить: " + std::to_string(report.wanted) + "\n";
    text += "  восстановлено: " + std::to_string(report.restored.size()) + "\n";
    text += "  не найдено: " + std::to_string(report.not_found.size()) + "\n";
    text += file_list("\nНе найдено, по-прежнему нет целой копии: ", report.not_found);
    print_text(text);
    return report.not_found.empty() ? 0 : 1;
  };
}

// Makes the receipt once, stores it, then prints it. The status is 0 only when no file of the
// import is in the not_safe list, so a script can act on it without reading the text.
SubcommandRunner define_receipt(CLI::App& command) {
  struct Options {
    std::string archive;
    int64_t session = 0;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder.");
  command.add_option("--session", options->session, "Import session id.")
      ->required()
      ->transform(whole_decimal_number(1));
  command.add_flag("--json", options->json, "Print the receipt as one line of JSON after the progress lines.");
  return [options] {
    check_archive_folder(options->archive);
    const Receipt receipt = make_receipt(options->archive, options->session, print_progress);
    // Built even without --json, because the stored receipt is JSON in both cases.
    const std::string json = receipt_json(receipt);
    // The file is chosen by the session in the receipt. Failing to store it gives a progress line
    // and nothing more: the receipt is still printed, and the status still depends on its
    // contents.
    if (!keep_receipt(receipt_file(resolve_archive_path(options->archive), receipt.session), json))
      print_progress("Квитанцию не удалось сохранить в архиве (он только для чтения?).");
    print_text(options->json ? json + "\n" : receipt_text(receipt));
    return receipt.not_safe.empty() ? 0 : 1;
  };
}

}  // namespace plimber
