// The thin layer between the store and SQLite: prepared statements with bound values (never
// values spliced into SQL text), write transactions, and the Russian texts of SQLite failures.
// Internal to store/; one thread at a time per connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace plimber::store_sql {

// How long a statement waits for a lock held by another process before it fails.
inline constexpr int kBusyWaitMs = 5000;

// What the caller was doing when SQLite failed; picks the wording of the message.
enum class Doing { open, read, write };

// StoreError naming the store file, worded by `doing` (or as "busy" for a lock held too long),
// ending with SQLite's description.
[[noreturn]] void throw_sqlite(const std::filesystem::path& store, Doing doing, int rc, const char* message);

// The prepared statements of one connection, kept for the next call: an import writes the same
// few rows for every file, and parsing their SQL each time cost more than running it. Each is
// reset and unbound whenever it is handed back. finalize_all() must run before the connection
// closes.
class StatementCache {
 public:
  struct Slot {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  StatementCache() = default;
  ~StatementCache() { finalize_all(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The slot of one SQL text (its address in the map stays put).
  Slot& slot(const char* sql) { return slots_[sql]; }
  void finalize_all();

 private:
  std::unordered_map<std::string, Slot> slots_;
};

// One prepared statement. Text columns are read as bytes: the store may hold text that is not
// valid UTF-8.
class Statement {
 public:
  Statement(sqlite3* db, const std::filesystem::path& store, Doing doing, const char* sql);
  // The same, prepared once per connection and kept in `cache` between uses; a statement of the
  // same text still in use (a nested call) gets one of its own.
  Statement(StatementCache& cache, sqlite3* db, const std::filesystem::path& store, Doing doing, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, int64_t value);

  // True while a row is available; StoreError on failure.
  bool step();
  // Steps to the end and makes the statement ready to be bound and run again.
  void run();

  std::string text(int column) const;
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  [[noreturn]] void fail(int rc);

  sqlite3* db_;
  const std::filesystem::path& store_;
  Doing doing_;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache::Slot* slot_ = nullptr;
};

void exec(sqlite3* db, const std::filesystem::path& store, Doing doing, const char* sql);

// A write transaction, or nothing when the connection is already inside one (the caller's batch):
// the statements then join that transaction and commit with it. BEGIN IMMEDIATE takes the write
// lock up front, so the busy wait applies to it; a deferred transaction that upgrades a read lock
// can get SQLITE_BUSY at once without waiting. Rolled back if dropped before commit().
class WriteTransaction {
 public:
  WriteTransaction(sqlite3* db, const std::filesystem::path& store, Doing doing);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  void commit();

 private:
  sqlite3* db_;
  const std::filesystem::path& store_;
  Doing doing_;
  bool owner_ = false;  // began the transaction (not joined an outer one)
  bool done_ = false;
};

}  // namespace plimber::store_sql
