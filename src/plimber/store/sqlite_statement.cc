/*
 * Wraps the SQLite C interface so that failures surface as StoreError with the store's path and a
 * message chosen by the operation. A connection comes from open_sqlite, statements are prepared,
 * bound and stepped on it, and WriteTransaction brackets several of them. Statements and
 * transactions borrow the connection and do not close it, so it must outlive them.
 */
#include "plimber/store/sqlite_statement.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include "plimber/common/paths.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// SQLite expects file names in UTF-8, while Windows paths are held as wide characters, so the name
// is converted and its bytes copied.
std::string sqlite_file_name(const fs::path& file) {
  std::u8string name = file.u8string();
  return std::string(name.begin(), name.end());
}
#else
std::string sqlite_file_name(const fs::path& file) { return file.native(); }
#endif

}  // namespace

[[noreturn]] void throw_sqlite(const fs::path& store, Doing doing, int rc, const char* message) {
  std::string path = path_text(store);
  std::string detail = message && *message ? message : sqlite3_errstr(rc);
  // Extended codes keep the primary code in the low byte: SQLITE_BUSY_RECOVERY is 261, and 261 &
  // 0xff is 5, SQLITE_BUSY. Without the mask such a code would miss the busy message.
  int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw StoreError(fmt::format("Журнал импорта занят другим процессом дольше {} секунд: {}: {}",
                                 kStoreBusyWaitMs / 1000, path, detail));
  switch (doing) {
    case Doing::open:
      throw StoreError(fmt::format("Не удалось открыть журнал импорта {}: {}", path, detail));
    case Doing::read:
      throw StoreError(fmt::format("Не удалось прочитать журнал импорта {}: {}", path, detail));
    case Doing::write:
      break;
  }
  throw StoreError(fmt::format("Не удалось записать в журнал импорта {}: {}", path, detail));
}

sqlite3* open_sqlite(const fs::path& store, int flags) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX drops the connection's own lock, so two threads must not use one
  // connection at the same time.
  int rc = sqlite3_open_v2(sqlite_file_name(store).c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may return a handle even when opening fails. The message belongs to that handle, so
    // it is copied before the handle is closed.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw_sqlite(store, Doing::open, rc, message.c_str());
  }
  sqlite3_busy_timeout(db, kStoreBusyWaitMs);
  return db;
}

// If preparing fails, the constructor throws and the destructor does not run; SQLite leaves stmt_
// null in that case, so there is nothing to release.
Statement::Statement(sqlite3* db, const fs::path& store, Doing doing, const char* sql)
    : db_(db), store_(store), doing_(doing) {
  int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be a temporary.
  check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::text(int column) const {
  // The text is fetched before its length because sqlite3_column_text may convert the value, and
  // the byte count must describe the converted form. NULL becomes an empty string.
  const unsigned char* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

void Statement::check(int rc) {
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::fail(int rc) { throw_sqlite(store_, doing_, rc, sqlite3_errmsg(db_)); }

void exec(sqlite3* db, const fs::path& store, Doing doing, const char* sql) {
  Statement(db, store, doing, sql).run();
}

WriteTransaction::WriteTransaction(sqlite3* db, const fs::path& store, Doing doing)
    : db_(db), store_(store), doing_(doing) {
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not at the first write, after part of the work is done.
  exec(db_, store_, doing_, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  // Calls sqlite3_exec directly and ignores the result, since the exec above can throw and a
  // destructor may run while another exception is in flight.
  if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  exec(db_, store_, doing_, "COMMIT");
  // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace plimber
