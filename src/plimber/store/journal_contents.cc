/*
 * Reads out which files a journal names and rewrites those names when files are adopted or moved.
 * Reading merges rows from up to three tables into one list and collects the archive roots from a
 * fourth. Both writing paths first let ImportStore bring the schema up to date, then work on a
 * JournalConnection of their own inside a WriteTransaction. They share repoint, which swaps one
 * path text for another. Paths are compared as exact text, so a caller must pass them just as the
 * journal stored them.
 */
#include "plimber/store/journal_contents.h"

#include <sqlite3.h>

#include <algorithm>

#include "plimber/common/file_handle.h"
#include "plimber/store/import_store.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::exec;
using store_sql::JournalConnection;
using store_sql::Statement;
using store_sql::WriteTransaction;

namespace {

constexpr const char* kCreateAdoptedFiles =
    "CREATE TABLE IF NOT EXISTS adopted_files ("
    "dest_path TEXT PRIMARY KEY, "
    "fingerprint TEXT NOT NULL, "
    "size INTEGER NOT NULL, "
    "sha256 TEXT NOT NULL, "
    "adopted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

bool has_table(sqlite3* db, const fs::path& store, const char* name) {
  Statement s(db, store, Doing::read, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(1, std::string(name));
  return s.step();
}

// Every row naming `from` names `to` instead; inside the caller's transaction.
void repoint(sqlite3* db, const fs::path& store, const std::string& from, const std::string& to,
             bool has_adopted = true) {
  Statement(db, store, Doing::write, "UPDATE imported_files SET dest_path = ? WHERE dest_path = ?")
      .bind(1, to)
      .bind(2, from)
      .run();
  // Session rows with another status keep their path, since only imported ones are read as naming
  // an archive file.
  Statement(db, store, Doing::write,
            "UPDATE import_session_files SET dest_path = ? WHERE dest_path = ? AND status = 'imported'")
      .bind(1, to)
      .bind(2, from)
      .run();
  // The table comes into being with the first adoption, and preparing an update against a missing
  // table would fail.
  if (!has_adopted) return;
  Statement(db, store, Doing::write, "UPDATE adopted_files SET dest_path = ? WHERE dest_path = ?")
      .bind(1, to)
      .bind(2, from)
      .run();
}

}  // namespace

JournalContents read_journal_contents(const fs::path& archive) {
  JournalContents contents;
  const fs::path store = store_path_for(archive);
  std::error_code ec;
  // A read-only open of an absent file would throw, so absence is settled first. A lookup that
  // fails also ends here with empty contents.
  if (!fs::exists(store, ec)) return contents;
  const JournalConnection connection(store, SQLITE_OPEN_READONLY);
  sqlite3* const db = connection.db();

  // A journal made by an older program may lack a table; what is not there names nothing.
  if (has_table(db, store, "imported_files")) {
    Statement s(db, store, Doing::read, "SELECT dest_path, size, sha256, source_path FROM imported_files");
    while (s.step()) contents.files.push_back({s.text(0), s.integer(1), s.text(2), s.text(3)});
  }
  if (has_table(db, store, "import_session_files")) {
    // dest_path defaults to '' in this table, and such a row names no file in the archive.
    Statement s(db, store, Doing::read,
                "SELECT dest_path, size, sha256, source_path FROM import_session_files "
                "WHERE status = 'imported' AND dest_path != ''");
    while (s.step()) contents.files.push_back({s.text(0), s.integer(1), s.text(2), s.text(3)});
  }
  if (has_table(db, store, "adopted_files")) {
    Statement s(db, store, Doing::read, "SELECT dest_path, size, sha256 FROM adopted_files");
    while (s.step()) contents.files.push_back({s.text(0), s.integer(1), s.text(2), ""});
  }
  if (has_table(db, store, "import_sessions")) {
    Statement s(db, store, Doing::read,
                "SELECT DISTINCT archive_path FROM import_sessions WHERE archive_path != ''");
    while (s.step()) contents.archive_roots.push_back(s.text(0));
  }
  // With "/photos" and "/photos/old", the longer one sorts first, so a caller that takes the first
  // root matching the start of a path gets the innermost folder.
  std::sort(contents.archive_roots.begin(), contents.archive_roots.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return contents;
}

void adopt_archive_files(const fs::path& archive, const std::vector<AdoptedFile>& files,
                         const std::vector<MovedFile>& moved) {
  // The store's own opening sets up (or upgrades) its tables first.
  { ImportStore schema(archive); }
  const fs::path store = store_path_for(archive);
  // Opened only after the ImportStore above has gone: this connection does not create the file,
  // and the statements below need the tables and columns that the store sets up.
  const JournalConnection connection(store, SQLITE_OPEN_READWRITE);
  sqlite3* const db = connection.db();
  WriteTransaction tx(db, store, Doing::write);
  exec(db, store, Doing::write, kCreateAdoptedFiles);
  for (const AdoptedFile& file : files) {
    const std::string fingerprint = make_fingerprint(file.size, file.sha256);
    // The key is dest_path, so adopting the same path again replaces its row, and adopted_at, left
    // out here, takes a new default time. Two paths with equal content each get a row.
    Statement(
        db, store, Doing::write,
        "INSERT OR REPLACE INTO adopted_files (dest_path, fingerprint, size, sha256) VALUES (?, ?, ?, ?)")
        .bind(1, file.path)
        .bind(2, fingerprint)
        .bind(3, file.size)
        .bind(4, file.sha256)
        .run();
    // A content the journal knows at a place that still holds a file keeps its row: that copy
    // stays the one the journal points at.
    std::string known_at;
    bool known = false;
    {
      // The inner block ends the SELECT before the same table is written below. The query also
      // sees rows inserted earlier in this transaction.
      Statement s(db, store, Doing::read, "SELECT dest_path FROM imported_files WHERE fingerprint = ?");
      s.bind(1, fingerprint);
      if (s.step()) {
        known = true;
        known_at = s.text(0);
      }
    }
    // If A and B hold the same new content, A gets the imported_files row; when B's turn comes,
    // the lookup finds A, and as long as A exists B is left with its adopted_files row alone.
    if (known && entry_exists(known_at)) continue;
    // The fingerprint is the primary key, so this replaces a row whose copy is gone. The file's
    // own path stands in as the source, and columns not listed, such as source_key, return to
    // their defaults.
    Statement(db, store, Doing::write,
              "INSERT OR REPLACE INTO imported_files (fingerprint, source_path, dest_path, size, sha256, "
              "item_fingerprint) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, fingerprint)
        .bind(2, file.path)
        .bind(3, file.path)
        .bind(4, file.size)
        .bind(5, file.sha256)
        .bind(6, file.item_fingerprint)
        .run();
  }
  // The has_adopted default of true holds here because the table was created earlier in this
  // transaction. Several old paths of one file all end at the same new path.
  for (const MovedFile& file : moved)
    for (const std::string& old_path : file.old_paths) repoint(db, store, old_path, file.path);
  tx.commit();
}

JournalMoves::JournalMoves(const fs::path& archive) {
  const fs::path store = store_path_for(archive);
  std::error_code ec;
  // Must come before ImportStore is opened, so that no journal is made for an archive without one.
  // connection_ then stays null, which turns moved() into a no-op.
  if (!fs::exists(store, ec)) return;
  { ImportStore schema(archive); }
  connection_ = std::make_unique<JournalConnection>(store, SQLITE_OPEN_READWRITE);
  // Looked up once, so moved() needs no catalogue query for each file.
  has_adopted_ = has_table(connection_->db(), store, "adopted_files");
}

// Defined here, where JournalConnection is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
JournalMoves::~JournalMoves() = default;

// The tables change together in one transaction per call, so a run that stops halfway keeps the
// moves already recorded.
void JournalMoves::moved(const std::string& from, const std::string& to) {
  if (!connection_) return;
  WriteTransaction tx(connection_->db(), connection_->store(), Doing::write);
  repoint(connection_->db(), connection_->store(), from, to, has_adopted_);
  tx.commit();
}

}  // namespace plimber
