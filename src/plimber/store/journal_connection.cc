#include "plimber/store/journal_connection.h"

#include <string>

#include "plimber/store/statement.h"
#include "plimber/store/store_files.h"

namespace plimber::store_sql {

sqlite3* open_database(const std::filesystem::path& store, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(sqlite_file_name(store).c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw_sqlite(store, Doing::open, rc, message.c_str());
  }
  sqlite3_busy_timeout(db, kBusyWaitMs);
  return db;
}

JournalConnection::JournalConnection(const std::filesystem::path& store, int flags)
    : store_(store), db_(open_database(store_, flags)) {}

}  // namespace plimber::store_sql
