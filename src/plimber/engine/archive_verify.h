// The archive check: is every file the journal lists as imported still there with the content it
// was imported with, and which photos and videos of the archive does the journal not know?
//
// Every listed file is re-hashed (SHA-256 in 1 MiB blocks, several files at once as the import's
// plan hashes); the archive is walked as the desktop's archive listing walks it (archive_walk.h).
// The journal is only read and nothing in the archive changes, unless `adopt_untracked` is set:
// then the untracked files are hashed too and recorded in the journal (journal_contents.h), so
// later imports call their content a duplicate, each with the sidecars of its item that the journal
// does not know and its item named as an import names it (adopted_items.h); one that holds the
// content of a missing file is that file moved (by hand, or by a re-sort, which leaves the journal
// as it was), and the journal's rows are pointed at its new place instead, so an undo finds it
// there.
//
// A journal row whose path lies outside the archive, inside ".plimber", or behind a link that
// leads out of the archive is not checked: nothing outside the archive is read. It is a finding
// of its own kind.
//
// A damaged journal (PRAGMA quick_check) is reported as a failure before anything is checked. A
// check without adoption never waits for a writer: while one holds the archive (archive_lock.h)
// it says so in a progress line, and the untracked files changed since that writer began are
// counted as in flight (placed by it, their rows not yet committed) instead of untracked. An
// adoption is a writer itself: its caller holds the lock.
//
// A file converted from HEIC to JPEG on import is checked by its size: the journal holds the
// hash of the HEIC it came from, not of the JPEG. A file that cannot be read counts as changed.
// Progress lines arrive on the calling thread, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plimber/common/summary.h"

namespace plimber {

struct VerifyFinding {
  std::string kind;    // "outside_archive", "changed", "missing" or "untracked"
  std::string path;    // where the file is (or was) in the archive, as UTF-8 text; for
                       // "outside_archive" the path the journal row holds
  std::string detail;  // why a file counts as changed when it could not be read, the text of an
                       // "outside_archive" row; else empty
  std::string fingerprint;  // "changed": of the content the journal expects there; else empty
};

struct VerifyReport {
  int64_t checked = 0;  // distinct archive paths the journal lists
  int64_t intact = 0;
  int64_t changed = 0;
  int64_t missing = 0;
  int64_t untracked = 0;
  int64_t adopted = 0;      // untracked files recorded in the journal, their items' sidecars included
  int64_t found_moved = 0;  // missing files found again as untracked ones, the journal set right
  int64_t in_flight = 0;    // not in the journal yet, written by the writer running now
  bool writer_running = false;  // another command held the archive's writer lock during the check
  int64_t checked_bytes = 0;
  // Journal rows pointing outside the archive (never read), then changed, missing, untracked;
  // each kind in path order. After an adoption only what
  // the journal still does not account for (the counts above stay those of the check).
  std::vector<VerifyFinding> findings;
  // Archive paths (as the journal stores them today) found intact, for clearing damage marks.
  std::vector<std::string> intact_paths;
};

struct VerifyOptions {
  bool adopt_untracked = false;
  ProgressCallback progress;  // optional
  size_t threads = 0;         // readers at once; 0 means one per core, at most 4
};

// "Архив сейчас пополняется, проверка покажет файлы, ещё не записанные в журнал".
extern const char* const kWriterRunningLine;

// Throws Error when the archive folder is missing or cannot be walked, StoreError when the journal
// is damaged or cannot be read or written.
VerifyReport verify_archive(const std::filesystem::path& archive, const VerifyOptions& options = {});

// "Проверяю архив: i/N файлов, X из Y".
std::string verify_progress_line(int64_t done, int64_t total, int64_t bytes_done, int64_t total_bytes);

}  // namespace plimber
