// Connections to an archive's journal: the one opening every connection uses (ImportStore's too),
// and a plain connection for the store files that keep tables of their own beside ImportStore's
// (adopted archive files, whether an import moved). Internal to store/.
#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace plimber::store_sql {

// Opens the store file with `flags` (SQLITE_OPEN_READONLY, or SQLITE_OPEN_READWRITE with or
// without SQLITE_OPEN_CREATE) and sets the busy wait. Throws StoreError, leaving nothing open.
//
// Read-only, the file is opened with mode=ro, which writes nothing, so a write-protected archive
// can be read: on a read-only file system as immutable (nobody can change it there), and as
// immutable too when its folder does not let this user make the WAL index and no write-ahead log
// exists, so the file itself holds every commit. A connection that also writes refuses a journal
// of a newer program (refuse_newer_schema).
sqlite3* open_database(const std::filesystem::path& store, int flags);

// Owns one open database and closes it when it goes away.
class JournalConnection {
 public:
  // `flags`: SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE (which refuses a journal of a newer
  // program). The store file must exist. The busy wait is set. Throws StoreError.
  JournalConnection(const std::filesystem::path& store, int flags);
  ~JournalConnection() { sqlite3_close(db_); }
  JournalConnection(const JournalConnection&) = delete;
  JournalConnection& operator=(const JournalConnection&) = delete;

  sqlite3* db() const { return db_; }
  const std::filesystem::path& store() const { return store_; }

 private:
  std::filesystem::path store_;
  sqlite3* db_ = nullptr;
};

}  // namespace plimber::store_sql
