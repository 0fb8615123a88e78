#include "plimber/store/journal_connection.h"

#include <string>

#include "plimber/store/statement.h"

namespace plimber::store_sql {

JournalConnection::JournalConnection(const std::filesystem::path& store, int flags) : store_(store) {
  const int rc = sqlite3_open_v2(store_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw_sqlite(store_, Doing::open, rc, message.c_str());
  }
  sqlite3_busy_timeout(db_, kBusyWaitMs);
}

}  // namespace plimber::store_sql
