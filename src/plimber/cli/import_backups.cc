/*
 * Copies the files an import has just recorded into separate backup archives and reports what each
 * backup lacks. The constructor resolves and checks the paths and takes the writer locks,
 * before_import remembers the highest session id, and after_import treats sessions with a greater
 * id as made by this run. So before_import has to run before the import adds a session, or the new
 * files are not picked up. One backup's Error becomes part of its outcome, so the remaining
 * backups still get their copies.
 */
#include "plimber/cli/import_backups.h"

#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/archive_backup.h"
#include "plimber/store/import_store.h"
#include "plimber/store/recorded_contents.h"
#include "plimber/store/session_backups.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kActivity = "резервное копирование импорта";

// Gives 0 when there is no store yet, without opening one, so that sessions with an id above 0
// then count as new. The maximum is computed here, so the order of the list does not matter.
int64_t newest_session(const fs::path& archive) {
  std::error_code ec;
  if (!fs::exists(store_path_for(archive), ec)) return 0;
  const std::vector<ImportSession> sessions = ImportStore(archive).list_sessions(-1);
  int64_t newest = 0;
  for (const ImportSession& session : sessions) newest = std::max(newest, session.id);
  return newest;
}

}  // namespace

void add_backup_option(CLI::App& command, std::vector<std::string>& paths) {
  command.add_option("--backup", paths, "Backup archive folder that also receives every new file (repeatable).")
      ->transform(not_empty_path());
}

ImportBackups::ImportBackups(const std::vector<std::string>& paths, const std::string& archive)
    : archive_(resolve_archive_path(archive)) {
  for (const std::string& path : paths) {
    const fs::path backup = resolve_archive_path(path);
    check_backup_available(backup);
    // Checked both ways round: a backup inside the archive is refused, and so is an archive inside
    // the backup.
    if (is_same_or_inside(backup, archive_) || is_same_or_inside(archive_, backup))
      throw UsageError("Резервная копия должна быть отдельной папкой, не архивом и не папкой внутри него: " +
                       path_text(backup));
    backups_.push_back(backup);
  }
  // Locks are taken in a second loop, after every path has passed its checks, so a bad last path
  // fails before any lock is held.
  for (const fs::path& backup : backups_) locks_.push_back(ArchiveWriterLock::acquire(backup, kActivity));
}

void ImportBackups::before_import() { last_session_ = newest_session(archive_); }

int ImportBackups::after_import() {
  std::vector<int64_t> sessions;
  // With last_session_ at 41 and sessions 40 to 43 in the store, 42 and 43 are backed up.
  for (const ImportSession& session : ImportStore(archive_).list_sessions(-1))
    if (session.id > last_session_) sessions.push_back(session.id);
  int status = 0;
  for (const int64_t session : sessions) {
    const std::vector<RecordedContent> files = read_recorded_contents(archive_, session);
    for (const fs::path& backup : backups_) {
      BackupOptions options;
      options.progress = print_progress;
      // As the import's own copies: flushed before the rename, read back by the receipt.
      options.read_back = false;
      BackupOutcome outcome;
      try {
        outcome = copy_into_backup(archive_, backup, files, options);
      } catch (const Error& failure) {
        // The assignment above did not happen, so the outcome is still empty and every recorded
        // file is listed as lacking. Rows whose path is not inside the archive are left out.
        outcome.failure = failure.what();
        for (const RecordedContent& row : files)
          if (auto relative = relative_inside(fs::path(row.dest_path), archive_))
            outcome.lacking.push_back(relative->generic_string());
      }
      // Recorded for a complete backup too, with a count of 0. With 2 files lacking and 1 damaged
      // in the archive the count is 3.
      record_session_backup(archive_, session,
                            {path_text(backup), static_cast<int64_t>(outcome.lacking.size() +
                                                                     outcome.damaged_in_archive.size())});
      if (outcome.lacking.empty() && outcome.damaged_in_archive.empty()) {
        print_progress("В резервной копии " + printable_path(backup) + ": все новые файлы (" +
                       std::to_string(outcome.copied + outcome.present) + ").");
        continue;
      }
      // Stays 1 once set, so a later backup that succeeds does not hide an earlier failure.
      status = 1;
      std::string text = "\nРезервная копия " + printable_path(backup) +
                         " не получила файлы: " + std::to_string(outcome.lacking.size()) + "\n";
      // Our own text: the paths in it are printable already, its line ends belong to it.
      if (!outcome.failure.empty()) text += outcome.failure + "\n";
      for (const std::string& relative : outcome.lacking) text += "  " + printable_text(relative) + "\n";
      for (const std::string& relative : outcome.damaged_in_archive)
        text += "  " + printable_text(relative) + " (в архиве нет целой копии)\n";
      print_text(text);
    }
  }
  return status;
}

}  // namespace plimber
