/*
 * Keeps the marks of damaged archive files as rows of one table in the import journal, keyed by
 * archive path. Each call opens its own connection and returns without effect when the archive has
 * no journal. The table is made only when there is damage to record, so reading and clearing look
 * for it before they touch it.
 */
#include "plimber/store/damage_marks.h"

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

constexpr const char* kTable = "damaged_files";
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS damaged_files ("
    "dest_path TEXT PRIMARY KEY, "
    "fingerprint TEXT NOT NULL, "
    "found_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

}  // namespace

void record_damage_findings(const fs::path& archive, const std::vector<DamageMark>& damaged,
                            const std::vector<std::string>& intact) {
  const fs::path store = store_path_for(archive);
  if (!store_exists(store)) return;
  JournalConnection connection(store, SQLITE_OPEN_READWRITE);
  sqlite3* db = connection.db();
  const bool table = store_sql::has_table(db, store, kTable);
  if (!table && damaged.empty()) return;
  // An exception before the commit leaves the earlier marks as they were.
  store_sql::WriteTransaction tx(db, store, Doing::write);
  if (!table) store_sql::exec(db, store, Doing::write, kCreate);
  // Marking a path again replaces its row: the new fingerprint goes in and, since found_at is not
  // given, the time is set afresh.
  for (const DamageMark& mark : damaged)
    Statement(db, store, Doing::write,
              "INSERT OR REPLACE INTO damaged_files (dest_path, fingerprint) VALUES (?, ?)")
        .bind(1, mark.path)
        .bind(2, mark.fingerprint)
        .run();
  // This runs after the inserts, so a path present in both lists ends up unmarked.
  for (const std::string& path : intact)
    Statement(db, store, Doing::write, "DELETE FROM damaged_files WHERE dest_path = ?").bind(1, path).run();
  tx.commit();
}

std::map<std::string, std::string> read_damage_marks(const fs::path& archive) {
  std::map<std::string, std::string> marks;
  const fs::path store = store_path_for(archive);
  if (!store_exists(store)) return marks;
  JournalConnection connection(store, SQLITE_OPEN_READONLY);
  if (!store_sql::has_table(connection.db(), store, kTable)) return marks;
  Statement s(connection.db(), store, Doing::read, "SELECT dest_path, fingerprint FROM damaged_files");
  while (s.step()) marks[s.text(0)] = s.text(1);
  return marks;
}

void clear_damage_mark(const fs::path& archive, const std::string& path) {
  const fs::path store = store_path_for(archive);
  if (!store_exists(store)) return;
  JournalConnection connection(store, SQLITE_OPEN_READWRITE);
  // SQLite cannot prepare a DELETE on a table that does not exist; without the table there is no
  // mark to clear.
  if (!store_sql::has_table(connection.db(), store, kTable)) return;
  Statement(connection.db(), store, Doing::write, "DELETE FROM damaged_files WHERE dest_path = ?")
      .bind(1, path)
      .run();
}

}  // namespace plimber
