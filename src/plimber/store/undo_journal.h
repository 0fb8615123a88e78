// The journal writes of undoing one import, on one connection held for the run. Each write is its
// own committed transaction, made after the file it concerns has been dealt with on disk, so a run
// killed between two calls leaves a journal that a second run of the undo reads correctly.
// One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace plimber {

namespace store_sql {
class JournalConnection;
}

inline constexpr const char* kUndoneStatus = "undone";

// Notes, beside a folder import's session, whether it moves or copies its files, so that an undo
// never has to guess it. Opens the store of `archive` for this one write. Throws StoreError.
void record_import_move(const std::filesystem::path& archive, int64_t session_id, bool moved);

class UndoJournal {
 public:
  // Opens the store of `archive` (setting up its schema as every opening does). Throws StoreError.
  explicit UndoJournal(const std::filesystem::path& archive);
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // The file of a session file row has left the archive: the row becomes "undone", the
  // `imported_files` row that points at `dest_path` with that content is deleted (so the content
  // counts as new again), and so are the source keys of that content.
  void forget_file(int64_t session_file_id, const std::string& dest_path, const std::string& sha256);

  // The row becomes "undone" and nothing else changes (a duplicate, or a file another import
  // also holds).
  void mark_file_undone(int64_t session_file_id);

  // Whether the import moved its files: noted by the import itself (record_import_move), or for
  // an import made before that by the first undo of it; nothing before that. A later undo must
  // not decide again: the files put back by the first one would make a move look like a copy.
  std::optional<bool> recorded_move(int64_t session_id);
  void record_move(int64_t session_id, bool moved);

  // The session's status becomes "undone".
  void mark_session_undone(int64_t session_id);

  // The archive paths of the session's files that a file row of another session, with status
  // "imported", names too: those files belong to that import as well.
  std::set<std::string> paths_held_by_other_sessions(int64_t session_id);

 private:
  std::unique_ptr<store_sql::JournalConnection> connection_;
};

}  // namespace plimber
