// The history of import runs: sessions and the files handled in each.
#include <sqlite3.h>

#include "plimber/store/import_store.h"
#include "plimber/store/statement.h"

namespace plimber {

using store_sql::Doing;
using store_sql::Statement;
using store_sql::WriteTransaction;

namespace {

// Columns are taken by position, so the order here must match the SELECT in list_sessions; a
// column added in the middle of one shifts every later field unless the other changes too.
ImportSession read_session(const Statement& s) {
  ImportSession out;
  out.id = s.integer(0);
  out.started_at = s.text(1);
  out.finished_at = s.text(2);
  out.source_type = s.text(3);
  out.source_path = s.text(4);
  out.archive_path = s.text(5);
  out.staging_path = s.text(6);
  out.status = s.text(7);
  out.total_seen = s.integer(8);
  out.media_found = s.integer(9);
  out.ignored = s.integer(10);
  out.new_files = s.integer(11);
  out.duplicates = s.integer(12);
  out.imported = s.integer(13);
  out.error_text = s.text(14);
  return out;
}

}  // namespace

int64_t ImportStore::create_session(const std::string& source_type, const std::string& source_path,
                                    const std::string& archive_path, const std::string& staging_path) {
  // writable() is called before the statements below use db_ directly; keep that order when adding
  // statements.
  WriteTransaction tx(writable(), path_, Doing::write);
  Statement(db_, path_, Doing::write,
            "INSERT INTO import_sessions (source_type, source_path, archive_path, staging_path) VALUES (?, "
            "?, ?, ?)")
      .bind(1, source_type)
      .bind(2, source_path)
      .bind(3, archive_path)
      .bind(4, staging_path)
      .run();
  // SQLite keeps the last rowid per connection, so inserts by other processes cannot change it,
  // but another insert on this connection placed before this line would.
  int64_t id = sqlite3_last_insert_rowid(db_);
  tx.commit();
  return id;
}

// Closes the row made by create_session. An id that matches no row updates nothing and raises no
// error, because the number of changed rows is not checked.
void ImportStore::finish_session(int64_t id, const std::string& status,
                                 const std::optional<ImportSummary>& summary, const std::string& error_text,
                                 const std::optional<std::string>& staging_path) {
  // Without a summary the counts of a default ImportSummary are written, replacing whatever the
  // row held; unlike the staging path, they are not kept.
  ImportSummary counts = summary.value_or(ImportSummary{});
  WriteTransaction tx(writable(), path_, Doing::write);
  // The staging path changes only when one is given (NULL keeps the stored one).
  Statement s(
      db_, path_, Doing::write,
      "UPDATE import_sessions SET finished_at = CURRENT_TIMESTAMP, status = ?1, total_seen = ?2, "
      "media_found = ?3, ignored = ?4, new_files = ?5, duplicates = ?6, imported = ?7, error_text = ?8, "
      "staging_path = COALESCE(?9, staging_path) WHERE id = ?10");
  // The SQL uses numbered parameters, so the order of the bind calls does not matter, but each
  // number must match its place in the UPDATE.
  s.bind(1, status)
      .bind(2, counts.total_seen)
      .bind(3, counts.media_found)
      .bind(4, counts.ignored)
      .bind(5, counts.new_files)
      .bind(6, counts.duplicates)
      .bind(7, counts.imported)
      .bind(8, error_text)
      .bind(10, id);
  // SQLite treats a parameter that was never bound as NULL, which is what makes COALESCE fall back
  // to the stored path. A given empty string is not NULL and does overwrite it.
  if (staging_path) s.bind(9, *staging_path);
  s.run();
  tx.commit();
}

// Adds one row per call in a transaction of its own, so rows recorded earlier in a run do not
// depend on later ones succeeding. Calling it twice for the same file issues two inserts; nothing
// here looks for an earlier row.
void ImportStore::record_session_file(int64_t session_id, const std::string& source_path,
                                      const std::string& dest_path, const std::string& file_name,
                                      const std::string& kind, const std::string& status,
                                      const std::string& date_taken, const std::string& date_source,
                                      int64_t size, const std::string& sha256,
                                      const std::string& item_fingerprint) {
  WriteTransaction tx(writable(), path_, Doing::write);
  Statement(
      *statements_, db_, path_, Doing::write,
      "INSERT INTO import_session_files "
      "(session_id, source_path, dest_path, file_name, kind, status, date_taken, date_source, size, sha256, "
      "item_fingerprint) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, session_id)
      .bind(2, source_path)
      .bind(3, dest_path)
      .bind(4, file_name)
      .bind(5, kind)
      .bind(6, status)
      .bind(7, date_taken)
      .bind(8, date_source)
      .bind(9, size)
      .bind(10, sha256)
      .bind(11, item_fingerprint)
      .run();
  tx.commit();
}

// Newest sessions come first, and sessions with an equal started_at are ordered by the higher id,
// so the order stays the same between calls.
std::vector<ImportSession> ImportStore::list_sessions(int64_t limit) {
  std::vector<ImportSession> sessions;
  // A limit of 0 returns before handle() is called, so the store is not touched.
  if (limit == 0) return sessions;
  // SQLite reads a negative LIMIT as no limit at all.
  Statement s(
      handle(), path_, Doing::read,
      "SELECT id, started_at, finished_at, source_type, source_path, archive_path, staging_path, status, "
      "total_seen, media_found, ignored, new_files, duplicates, imported, error_text "
      "FROM import_sessions ORDER BY started_at DESC, id DESC LIMIT ?");
  // Every negative limit becomes -1: a limit of -5 lists all sessions, and 20 lists at most 20.
  s.bind(1, limit < 0 ? int64_t{-1} : limit);
  while (s.step()) sessions.push_back(read_session(s));
  return sessions;
}

// Limits work as in list_sessions, but the rows come in ascending id, so a positive limit keeps
// the lowest ids of the session. An unknown session gives an empty list.
std::vector<ImportSessionFile> ImportStore::list_session_files(int64_t session_id, int64_t limit) {
  std::vector<ImportSessionFile> files;
  if (limit == 0) return files;
  // item_fingerprint is written by record_session_file but not selected here, so the returned
  // entries do not carry it. The column order must match the indexes in the loop below.
  Statement s(
      handle(), path_, Doing::read,
      "SELECT id, session_id, source_path, dest_path, file_name, kind, status, date_taken, date_source, "
      "size, sha256 FROM import_session_files WHERE session_id = ? ORDER BY id ASC LIMIT ?");
  s.bind(1, session_id).bind(2, limit < 0 ? int64_t{-1} : limit);
  while (s.step()) {
    ImportSessionFile f;
    f.id = s.integer(0);
    f.session_id = s.integer(1);
    f.source_path = s.text(2);
    f.dest_path = s.text(3);
    f.file_name = s.text(4);
    f.kind = s.text(5);
    f.status = s.text(6);
    f.date_taken = s.text(7);
    f.date_source = s.text(8);
    f.size = s.integer(9);
    f.sha256 = s.text(10);
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace plimber
