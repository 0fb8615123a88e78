// A backup is a complete archive of its own: the same year / month / day layout and its own
// journal, so it can be browsed, checked and imported from. Files reach it from the main archive,
// each with an import's care: copied under a hidden temporary name, flushed, (on request) read
// back from the disk past the page cache and compared with the journal's SHA-256, renamed into
// place, and recorded (a row in the backup's journal, and the file in a "backup" session of its history).
// Files go in batches (one syncfs for a batch's content, one transaction; the names made durable
// by the next batch's syncfs and one at the end).
//
// A kill at any moment leaves a temporary file (removed by the next run in that folder) or a file
// in place whose row is missing: the next run finds the same content at its name and records it.
// A content the backup's journal knows counts only while its copy is in place with its size and
// not marked damaged (trusted_copies.h), so a backup missing a file gets it again.
//
// The caller holds the writer lock of the backup (and of the archive while it writes there).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plimber/common/summary.h"
#include "plimber/store/recorded_contents.h"

namespace plimber {

// "Резервная копия недоступна: PATH. Подключите диск или выключите резервную копию в настройках."
std::string backup_unavailable_text(const std::filesystem::path& backup);

// Before anything is copied anywhere: the backup folder exists, is a folder and takes a new file
// (a temporary one is made and removed). Throws Error with backup_unavailable_text.
void check_backup_available(const std::filesystem::path& backup);

struct BackupOutcome {
  int64_t copied = 0;   // written into the backup this run
  int64_t present = 0;  // there already (by the backup's journal, or found at their name)
  int64_t bytes = 0;    // copied
  // Relative paths the backup did not receive this run (after a failure: every file not yet in).
  std::vector<std::string> lacking;
  // Archive files left out because their archive copy no longer matches the journal.
  std::vector<std::string> damaged_in_archive;
  std::string failure;  // why the backup stopped taking files; empty when it did not
};

struct BackupOptions {
  ProgressCallback progress;  // optional
  // Every copy read back from the disk past the page cache and compared before its rename (a
  // backup brought up to date by hand). Without it a copy gets an import's care: flushed before
  // its rename, as the archive's own copy was; the receipt reads it back later.
  bool read_back = true;
};

// Copies every content of `files` (rows of the archive's journal) the backup lacks into
// `backup_root` below the same relative path. `archive_root` and `backup_root` resolved, the
// backup folder existing. A failure of the backup (a full or lost drive) ends the copying and is
// returned, never thrown; a failure of the backup's journal at its opening is thrown (Error).
BackupOutcome copy_into_backup(const std::filesystem::path& archive_root, const std::filesystem::path& backup_root,
                               const std::vector<RecordedContent>& files, const BackupOptions& options = {});

}  // namespace plimber
