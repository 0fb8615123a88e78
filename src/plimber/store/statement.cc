/*
 * Runs the store's SQL and turns SQLite failures into StoreError. A Statement is prepared, given
 * its values, stepped and then finalised or handed back to its cache; its failures go through
 * fail() to throw_sqlite, which words them by Doing. exec() runs a temporary Statement to its end,
 * and WriteTransaction uses it for BEGIN IMMEDIATE and COMMIT. Statement and WriteTransaction keep
 * a reference to the store path, so that path must outlive them.
 */
#include "plimber/store/statement.h"

#include <fmt/core.h>

#include "plimber/common/paths.h"
#include "plimber/store/import_store.h"

namespace plimber::store_sql {

namespace fs = std::filesystem;

void throw_sqlite(const fs::path& store, Doing doing, int rc, const char* message) {
  const std::string path = printable_path(store);
  const std::string detail = message && *message ? message : sqlite3_errstr(rc);
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xff is 5, SQLITE_BUSY.
  const int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw StoreError(fmt::format("Журнал импорта занят другим процессом дольше {} секунд: {}: {}",
                                 kBusyWaitMs / 1000, path, detail));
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

Statement::Statement(sqlite3* db, const fs::path& store, Doing doing, const char* sql)
    : db_(db), store_(store), doing_(doing) {
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

Statement::Statement(StatementCache& cache, sqlite3* db, const fs::path& store, Doing doing, const char* sql)
    : db_(db), store_(store), doing_(doing) {
  StatementCache::Slot& slot = cache.slot(sql);
  // Stepping the shared statement here would disturb the outer use; slot_ stays null, so the
  // destructor finalises this private copy.
  if (slot.in_use) {
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    return;
  }
  if (!slot.stmt) {
    // On failure SQLite leaves the pointer null and in_use is still false, so the next use
    // prepares again.
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &slot.stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
  stmt_ = slot.stmt;
  slot.in_use = true;
  slot_ = &slot;
}

Statement::~Statement() {
  if (!slot_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Reset ends the statement's read of the database, as finalising would.
  sqlite3_reset(stmt_);
  // A reset keeps the bound values, so they are cleared separately.
  sqlite3_clear_bindings(stmt_);
  slot_->in_use = false;
}

void StatementCache::finalize_all() {
  // No Statement holding a slot may still be alive: its slot_ would dangle.
  for (auto& [sql, slot] : slots_) sqlite3_finalize(slot.stmt);
  slots_.clear();
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be passed.
  const int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(rc);
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(rc);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

void Statement::run() {
  while (step()) {
  }
  sqlite3_reset(stmt_);
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, as SQLite's conversion may change the byte count. NULL
  // reads as an empty string.
  const unsigned char* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

void Statement::fail(int rc) { throw_sqlite(store_, doing_, rc, sqlite3_errmsg(db_)); }

void exec(sqlite3* db, const fs::path& store, Doing doing, const char* sql) { Statement(db, store, doing, sql).run(); }

WriteTransaction::WriteTransaction(sqlite3* db, const fs::path& store, Doing doing)
    : db_(db), store_(store), doing_(doing) {
  if (sqlite3_get_autocommit(db_) == 0) return;  // inside the caller's transaction
  exec(db_, store_, doing_, "BEGIN IMMEDIATE");
  owner_ = true;
}

WriteTransaction::~WriteTransaction() {
  // Calls SQLite directly because exec() may throw, which a destructor must not.
  if (owner_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  // If COMMIT throws, done_ stays false and the destructor rolls back.
  if (owner_) exec(db_, store_, doing_, "COMMIT");
  done_ = true;
}

}  // namespace plimber::store_sql
