/*
 * Gives callers an open SQLite handle for a store file and chooses how a reader gets in without
 * writing. Writers go straight to a plain open by file name. Readers open through a file: URI, run
 * a probe query and, when the probe shows they cannot read, may be opened a second time as
 * immutable. JournalConnection takes over the handle and, for a writer, checks the schema version
 * before construction completes.
 */
#include "plimber/store/journal_connection.h"

#include <cctype>
#include <string>
#include <system_error>

#include "plimber/store/schema.h"
#include "plimber/store/statement.h"
#include "plimber/store/store_files.h"

namespace plimber::store_sql {

namespace {

namespace fs = std::filesystem;

// "file:" and the name with every byte outside the unreserved set %-escaped, then the query.
std::string file_uri(const fs::path& store, bool immutable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // A raw '?' or '#' in a name would end the path part of the URI. The unsigned type keeps the
  // shift within the table: byte 0xD0 gives 13 and 0, so it is written as %D0.
  for (const unsigned char c : sqlite_file_name(store)) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

sqlite3* open_with(const fs::path& store, const std::string& name, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when the open fails. Its message is copied first,
    // because closing the handle frees that text; closing null does nothing.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw_sqlite(store, Doing::open, rc, message.c_str());
  }
  sqlite3_busy_timeout(db, kBusyWaitMs);
  return db;
}

// Whether a read-only connection can read: in WAL mode it needs the WAL index, which it may
// have to create.
bool can_read(sqlite3* db) {
  const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  // The low byte drops extended codes, so 1288 counts as SQLITE_READONLY (8). Other errors, such
  // as a busy or corrupt file, still count as readable and surface in the caller's own query.
  const int primary = rc & 0xff;
  return primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN;
}

}  // namespace

sqlite3* open_database(const fs::path& store, int flags) {
  if ((flags & SQLITE_OPEN_READONLY) == 0) return open_with(store, sqlite_file_name(store), flags);
  const fs::path folder = store.parent_path();
  const bool frozen = on_read_only_file_system(folder);
  sqlite3* db = open_with(store, file_uri(store, frozen), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  if (frozen || can_read(db)) return db;
  fs::path wal = store;
  wal += "-wal";
  std::error_code ec;
  // An immutable open ignores the log, so commits still waiting there would silently vanish from
  // view. A lookup that fails is treated as if the log existed.
  if (fs::exists(wal, ec) || ec) return db;  // its own error tells on the first read
  sqlite3_close(db);
  return open_with(store, file_uri(store, true), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

JournalConnection::JournalConnection(const std::filesystem::path& store, int flags)
    : store_(store), db_(open_database(store_, flags)) {
  if (flags & SQLITE_OPEN_READWRITE) {
    // A constructor that throws never reaches its destructor, so the handle has to be closed by
    // hand here.
    try {
      refuse_newer_schema(db_, store_);
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
}

}  // namespace plimber::store_sql
