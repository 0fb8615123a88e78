// Undoing one folder import: the archive is put back as it was before the import, without ever
// losing a file.
//
// Nothing happens on disk before the archive's writer lock is held and the journal has taken a
// write: an archive busy with another writer, or a journal that cannot be written, fails the undo
// with nothing changed.
//
// For each file the session imported, checked again on disk first (its archive copy and its
// source re-hashed):
//   - the source still holds the same content: the archive copy is deleted (a copy remains).
//     Just before the delete the source is hashed again in full, through a descriptor whose file
//     must still be the one at the source path and the one hashed before (same inode and change
//     time) and not the archive copy itself; a source rewritten meanwhile keeps the archive copy;
//   - the source path is free and the import moved the files: the archive file is moved back
//     there (a rename, or a flushed copy and then a delete across volumes); the source folder
//     must still exist, so nothing is written onto a card or disk that is not mounted;
//   - a row whose archive path is outside the archive or in ".plimber", or whose source path is
//     outside the session's source folder (journal_paths.h), is reported and its file left alone;
//     so is a file whose source is the archive copy itself or lies inside the archive (an import
//     from inside the archive made by an older version): deleting it would delete the only copy;
//   - otherwise (the archive file changed since the import, the source holds other content or
//     is gone after a copy, the file was converted to JPEG and its HEIC exists nowhere, another
//     import holds the same archive file): the file is kept and listed.
// Whether the import moved is what the import noted; for an import made before imports noted
// it, the first undo reads it from the sources (most of their paths are free after a move).
//
// Every file is in at least one place at any moment: a file is deleted only after its other copy
// has been checked, and moved back by rename or copied before its delete. The journal is written
// after each file's step on disk (undo_journal.h), so a run killed anywhere is finished by
// running the undo again. Afterwards the session and its file rows are "undone", the journal
// rows of removed files are gone (the content counts as new again), and day, month and year
// folders left empty are removed. Phone imports are refused: their archive copy may be the only
// one left.
//
// Progress lines arrive on the calling thread, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plimber/common/summary.h"

namespace plimber {

struct UndoKept {
  std::string path;         // in the archive
  std::string source_path;  // where it was imported from
  std::string reason;       // "changed", "source_changed", "source_missing", "source_folder_missing",
                            // "converted", "shared", "outside_archive", "source_in_archive" or
                            // "unreadable"
};

struct UndoReport {
  int64_t session_id = 0;
  std::string source_path;
  std::string started_at;
  bool moved = false;  // the import moved its files
  bool dry_run = false;
  bool already_undone = false;  // nothing was left to do
  int64_t removed = 0;          // archive copies deleted, their source intact
  int64_t restored = 0;         // moved back to their source path
  int64_t missing = 0;          // already gone from the archive, and not at their source
  std::vector<UndoKept> kept;   // in session order
};

struct UndoOptions {
  bool dry_run = false;       // check and report, change nothing
  ProgressCallback progress;  // optional
  size_t threads = 0;         // readers at once; 0 means one per core, at most 4
  // For tests of the kill-safety only: the process kills itself with SIGKILL right after the
  // disk step of this many files, before their journal write. 0: never.
  int64_t crash_after_files = 0;
  // For tests of the last source check only: called with the source path just before a source is
  // hashed for the last time before its archive copy is deleted.
  std::function<void(const std::string& source_path)> before_last_source_check;
};

// Throws Error (session unknown, a phone import, the archive busy, the journal not writable, a
// file step that fails) and StoreError.
UndoReport undo_import(const std::filesystem::path& archive, int64_t session_id,
                       const UndoOptions& options = {});

// The Russian text of a kept file's reason.
const char* undo_kept_reason_text(const std::string& reason);

}  // namespace plimber
