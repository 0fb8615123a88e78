/*
 * Stores and reads the session_backups table, which lives in the same store as the import journal
 * but is created by the first write here. Each function derives the store from the archive folder
 * and opens its own connection, so no state is shared between calls. Both readers go through the
 * same two checks, store file first and table second, and return an empty result when either is
 * absent.
 */
#include "plimber/store/session_backups.h"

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
using store_sql::store_exists;

namespace {

constexpr const char* kTable = "session_backups";

// A read-only connection cannot create the table, and SQLite refuses to prepare a query on a table
// that does not exist, so both readers ask this first.
bool has_rows_table(const JournalConnection& connection) {
  return store_sql::has_table(connection.db(), connection.store(), kTable);
}

}  // namespace

void record_session_backup(const fs::path& archive, int64_t session, const SessionBackup& backup) {
  const fs::path store = store_path_for(archive);
  // The flags leave out SQLITE_OPEN_CREATE, so SQLite will not make a new store here: the journal
  // has to exist already.
  JournalConnection connection(store, SQLITE_OPEN_READWRITE);
  store_sql::exec(connection.db(), store, Doing::write,
                  "CREATE TABLE IF NOT EXISTS session_backups ("
                  "session_id INTEGER NOT NULL, "
                  "backup_path TEXT NOT NULL, "
                  "missing INTEGER NOT NULL DEFAULT 0, "
                  "PRIMARY KEY (session_id, backup_path))");
  // The primary key is the pair of session and path, so recording a path again overwrites its row:
  // missing 3 followed by missing 0 leaves one row with 0.
  Statement(connection.db(), store, Doing::write,
            "INSERT OR REPLACE INTO session_backups (session_id, backup_path, missing) VALUES (?, ?, ?)")
      .bind(1, session)
      .bind(2, backup.backup_path)
      .bind(3, backup.missing)
      .run();
}

std::vector<SessionBackup> read_session_backups(const fs::path& archive, int64_t session) {
  std::vector<SessionBackup> out;
  const fs::path store = store_path_for(archive);
  if (!store_exists(store)) return out;
  JournalConnection connection(store, SQLITE_OPEN_READONLY);
  if (!has_rows_table(connection)) return out;
  Statement s(connection.db(), store, Doing::read,
              "SELECT backup_path, missing FROM session_backups WHERE session_id = ? ORDER BY backup_path");
  s.bind(1, session);
  while (s.step()) out.push_back({s.text(0), s.integer(1)});
  return out;
}

std::map<int64_t, int64_t> read_backup_gaps(const fs::path& archive) {
  std::map<int64_t, int64_t> out;
  const fs::path store = store_path_for(archive);
  if (!store_exists(store)) return out;
  JournalConnection connection(store, SQLITE_OPEN_READONLY);
  if (!has_rows_table(connection)) return out;
  // Two backups of a session lacking 2 and 5 files give 7. A session whose backups lacked nothing
  // is in the map with 0, while a session without recorded backups has no entry.
  Statement s(connection.db(), store, Doing::read,
              "SELECT session_id, SUM(missing) FROM session_backups GROUP BY session_id");
  while (s.step()) out[s.integer(0)] = s.integer(1);
  return out;
}

}  // namespace plimber
