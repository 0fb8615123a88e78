// The few SQLite pieces every file of the store is written with: opening a database file,
// prepared statements with bound values (never values spliced into SQL text), and immediate
// write transactions. Failures become StoreError, whose Russian text names the store file and
// ends with SQLite's own description; a lock held by another process is waited for 5 seconds
// per statement first. One thread at a time per connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "plimber/store/import_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plimber {

inline constexpr int kStoreBusyWaitMs = 5000;

// What the caller was doing when SQLite failed; picks the wording of the message.
enum class Doing { open, read, write };

[[noreturn]] void throw_sqlite(const std::filesystem::path& store, Doing doing, int rc, const char* message);

// Opens the database file with SQLite open flags (SQLITE_OPEN_NOMUTEX is added) and the busy
// wait set. Throws StoreError; nothing is left open on failure.
sqlite3* open_sqlite(const std::filesystem::path& store, int flags);

// One prepared statement.
class Statement {
 public:
  Statement(sqlite3* db, const std::filesystem::path& store, Doing doing, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, int64_t value);

  // True while a row is available.
  bool step();
  // Steps to the end.
  void run();

  // Text columns are read as bytes: the store may hold text that is not valid UTF-8.
  std::string text(int column) const;
  int64_t integer(int column) const;

 private:
  void check(int rc);
  [[noreturn]] void fail(int rc);

  sqlite3* db_;
  const std::filesystem::path& store_;
  Doing doing_;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const std::filesystem::path& store, Doing doing, const char* sql);

// BEGIN IMMEDIATE takes the write lock up front, so the busy wait applies to it; a deferred
// transaction that upgrades a read lock can get SQLITE_BUSY at once without waiting. Rolled back
// on destruction unless committed.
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
  bool done_ = false;
};

}  // namespace plimber
