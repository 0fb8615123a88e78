/*
 * Writes the progress of undoing an import into the store's database. The constructor has
 * ImportStore set up the schema, then opens the connection that the other methods share.
 * forget_file groups its changes in one transaction, while the remaining writes are single
 * statements that SQLite commits by itself. Marking rows as undone also withdraws their claim on a
 * file, since paths_held_by_other_sessions counts only rows still marked "imported".
 */
#include "plimber/store/undo_journal.h"

#include <sqlite3.h>

#include <vector>

#include "plimber/store/import_store.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::Statement;
using store_sql::WriteTransaction;

namespace {

// Runs at each opening, hence IF NOT EXISTS; the primary key allows one note per session.
constexpr const char* kCreateSessionMoves =
    "CREATE TABLE IF NOT EXISTS session_moves (session_id INTEGER PRIMARY KEY, moved INTEGER NOT NULL)";

}  // namespace

void record_import_move(const fs::path& archive, int64_t session_id, bool moved) {
  UndoJournal journal(archive);
  journal.record_move(session_id, moved);
}

UndoJournal::UndoJournal(const fs::path& archive) {
  { ImportStore schema(archive); }
  // The ImportStore in the inner block is already closed here. The flags do not ask SQLite to
  // create the file, so the store must exist by now.
  connection_ =
      std::make_unique<store_sql::JournalConnection>(store_path_for(archive), SQLITE_OPEN_READWRITE);
  store_sql::exec(connection_->db(), connection_->store(), Doing::write, kCreateSessionMoves);
}

// Defined here because unique_ptr needs the complete JournalConnection type, which the header only
// declares.
UndoJournal::~UndoJournal() = default;

void UndoJournal::forget_file(int64_t session_file_id, const std::string& dest_path,
                              const std::string& sha256) {
  // A failure in any step below throws before commit(), so the row's new status is rolled back
  // together with the deletions.
  WriteTransaction tx(connection_->db(), connection_->store(), Doing::write);
  mark_file_undone(session_file_id);
  std::vector<std::string> fingerprints;
  {
    // The fingerprints are collected first, and the block ends the query before its rows are
    // deleted. They are needed for both tables, and after the first DELETE this query could no
    // longer find them.
    Statement s(connection_->db(), connection_->store(), Doing::write,
                "SELECT fingerprint FROM imported_files WHERE dest_path = ? AND sha256 = ?");
    s.bind(1, dest_path).bind(2, sha256);
    while (s.step()) fingerprints.push_back(s.text(0));
  }
  for (const std::string& fingerprint : fingerprints) {
    Statement(connection_->db(), connection_->store(), Doing::write,
              "DELETE FROM imported_files WHERE fingerprint = ?")
        .bind(1, fingerprint)
        .run();
    Statement(connection_->db(), connection_->store(), Doing::write,
              "DELETE FROM imported_source_keys WHERE fingerprint = ?")
        .bind(1, fingerprint)
        .run();
  }
  tx.commit();
}

void UndoJournal::mark_file_undone(int64_t session_file_id) {
  Statement(connection_->db(), connection_->store(), Doing::write,
            "UPDATE import_session_files SET status = ? WHERE id = ?")
      .bind(1, std::string(kUndoneStatus))
      .bind(2, session_file_id)
      .run();
}

std::optional<bool> UndoJournal::recorded_move(int64_t session_id) {
  Statement s(connection_->db(), connection_->store(), Doing::read,
              "SELECT moved FROM session_moves WHERE session_id = ?");
  s.bind(1, session_id);
  // No row means nobody has noted it, which differs from a recorded false (the files were copied).
  if (!s.step()) return std::nullopt;
  return s.integer(0) != 0;
}

void UndoJournal::record_move(int64_t session_id, bool moved) {
  // Noting a session again replaces its earlier row instead of failing on the primary key.
  Statement(connection_->db(), connection_->store(), Doing::write,
            "INSERT OR REPLACE INTO session_moves (session_id, moved) VALUES (?, ?)")
      .bind(1, session_id)
      .bind(2, int64_t{moved ? 1 : 0})
      .run();
}

void UndoJournal::mark_session_undone(int64_t session_id) {
  Statement(connection_->db(), connection_->store(), Doing::write,
            "UPDATE import_sessions SET status = ? WHERE id = ?")
      .bind(1, std::string(kUndoneStatus))
      .bind(2, session_id)
      .run();
}

std::set<std::string> UndoJournal::paths_held_by_other_sessions(int64_t session_id) {
  std::set<std::string> paths;
  Statement s(
      connection_->db(), connection_->store(), Doing::read,
      "SELECT DISTINCT dest_path FROM import_session_files WHERE session_id != ?1 AND status = 'imported' "
      "AND dest_path IN (SELECT dest_path FROM import_session_files WHERE session_id = ?1)");
  // One bind fills both uses of ?1. If session 7 holds a.jpg and b.jpg, and session 9 has an
  // "imported" row for a.jpg, the answer for 7 is a.jpg alone.
  s.bind(1, session_id);
  while (s.step()) paths.insert(s.text(0));
  return paths;
}

}  // namespace plimber
