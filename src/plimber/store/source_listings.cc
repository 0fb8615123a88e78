/*
 * Keeps an ordered list of files per session in the source_listings table, which the first write
 * creates. Writing replaces the whole list of a session inside one write transaction, and reading
 * returns the rows by their stored position. Each call opens its own connection to the store of
 * the given archive. A missing store, a missing table and a session without rows all read as an
 * empty list.
 */
#include "plimber/store/source_listings.h"

#include <system_error>

#include "plimber/store/import_store.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/own_tables.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::JournalConnection;
using store_sql::Statement;

void record_source_listing(const fs::path& archive, int64_t session, const std::vector<ListedSourceFile>& files) {
  const fs::path store = store_path_for(archive);
  JournalConnection connection(store, SQLITE_OPEN_READWRITE);
  sqlite3* db = connection.db();
  // The transaction starts before the table is created, so the table, the removal of the old list
  // and the new rows are committed together.
  store_sql::WriteTransaction tx(db, store, Doing::write);
  store_sql::exec(db, store, Doing::write,
                  "CREATE TABLE IF NOT EXISTS source_listings ("
                  "session_id INTEGER NOT NULL, "
                  "position INTEGER NOT NULL, "
                  "source_path TEXT NOT NULL, "
                  "size INTEGER NOT NULL, "
                  "mtime INTEGER NOT NULL, "
                  "outcome TEXT NOT NULL, "
                  "detail TEXT NOT NULL DEFAULT '', "
                  "device TEXT NOT NULL DEFAULT '', "
                  "PRIMARY KEY (session_id, position))");
  // Old rows must go first: positions start at 0 again, so they would collide with the primary
  // key, and a list of 3 replacing one of 5 would otherwise keep rows 3 and 4. An empty list
  // therefore just clears the session.
  Statement(db, store, Doing::write, "DELETE FROM source_listings WHERE session_id = ?").bind(1, session).run();
  Statement insert(db, store, Doing::write,
                   "INSERT INTO source_listings (session_id, position, source_path, size, mtime, outcome, detail, device) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // The position records the order of the vector and is part of the key instead of the path, so
  // the same path may occur twice in a listing.
  int64_t position = 0;
  for (const ListedSourceFile& file : files) {
    insert.bind(1, session)
        .bind(2, position++)
        .bind(3, file.path)
        .bind(4, file.size)
        .bind(5, file.mtime)
        .bind(6, file.outcome)
        .bind(7, file.detail)
        .bind(8, file.device)
        .run();
  }
  tx.commit();
}

std::vector<ListedSourceFile> read_source_listing(const fs::path& archive, int64_t session) {
  std::vector<ListedSourceFile> out;
  const fs::path store = store_path_for(archive);
  if (!store_sql::store_exists(store)) return out;
  JournalConnection connection(store, SQLITE_OPEN_READONLY);
  // The store may exist without this table, as it is created by the first recorded listing, and a
  // read-only connection cannot add it.
  if (!store_sql::has_table(connection.db(), store, "source_listings")) return out;
  // The column order follows the member order of ListedSourceFile, because the rows below are
  // built by position; reordering either one alone would swap fields such as size and mtime.
  Statement s(connection.db(), store, Doing::read,
              "SELECT source_path, size, mtime, outcome, detail, device FROM source_listings WHERE session_id = ? "
              "ORDER BY position");
  s.bind(1, session);
  while (s.step()) out.push_back({s.text(0), s.integer(1), s.integer(2), s.text(3), s.text(4), s.text(5)});
  return out;
}

}  // namespace plimber
