// Opening and closing the store, the journal mode, fingerprints and batches. Sessions and source
// keys have their own files.
#include "plimber/store/import_store.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "plimber/common/paths.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/schema.h"
#include "plimber/store/source_key_rows.h"
#include "plimber/store/statement.h"
#include "plimber/store/store_files.h"

namespace plimber {

std::string make_fingerprint(int64_t size, const std::string& sha256) {
  return std::to_string(size) + ":" + sha256;
}

namespace {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::Statement;
using store_sql::WriteTransaction;

[[noreturn]] void throw_folder(const fs::path& store, const std::string& reason) {
  throw StoreError(fmt::format("Не удалось открыть журнал импорта {}: {}", printable_path(store), reason));
}

}  // namespace

std::filesystem::path store_path_for(const std::filesystem::path& archive) {
  return archive / ".plimber" / "imports.sqlite3";
}

ImportStore::ImportStore(const std::filesystem::path& archive, const StoreOptions& options)
    : path_(store_path_for(archive)),
      read_only_(options.read_only),
      statements_(std::make_unique<store_sql::StatementCache>()) {
  const fs::path folder = path_.parent_path();
  if (read_only_) {
    db_ = store_sql::open_database(path_, SQLITE_OPEN_READONLY);
    return;
  }
  if (auto failure = make_folders(folder)) throw_folder(path_, *failure);
  hide_store_folder(folder);
  file_system_ = options.file_system ? *options.file_system : file_system_kind(folder);

  // SQLite creates only a missing file. A file that fails to open is left exactly as it is:
  // nothing stored is ever recreated or deleted here.
  db_ = store_sql::open_database(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    // In WAL mode a commit reaches the disk at the next checkpoint: a crash of the process loses
    // nothing, a power cut only the last commits, which the engine reconciles. (The rollback
    // journal keeps FULL, which it needs to survive a power cut.) Nothing is written here.
    if (file_system_ == FileSystemKind::local) store_sql::exec(db_, path_, Doing::open, "PRAGMA synchronous = NORMAL");
    // A store at the current schema is only read here: a reader never waits for an import.
    if (!store_sql::schema_is_current(db_, path_)) store_sql::set_up_schema(writable(), path_);
  } catch (...) {
    close();
    throw;
  }
}

ImportStore::~ImportStore() { close(); }

void ImportStore::close() {
  statements_->finalize_all();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

sqlite3* ImportStore::handle() const {
  if (!db_) throw StoreError(fmt::format("Журнал импорта {} уже закрыт.", printable_path(path_)));
  return db_;
}

sqlite3* ImportStore::writable() {
  sqlite3* db = handle();
  if (journal_set_) return db;
  if (read_only_)
    throw StoreError(fmt::format("Журнал импорта {} открыт только для чтения.", printable_path(path_)));
  store_sql::refuse_newer_schema(db, path_);
  // Switching to WAL writes the file header once; later openings find it set and write nothing.
  // Leaving WAL (a store that moved to a network share) needs every other connection closed,
  // so it waits like any write.
  const char* sql = file_system_ == FileSystemKind::local ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE";
  store_sql::exec(db, path_, Doing::write, sql);
  journal_set_ = true;
  return db;
}

bool ImportStore::has_fingerprint(const std::string& fingerprint) {
  Statement s(*statements_, handle(), path_, Doing::read, "SELECT 1 FROM imported_files WHERE fingerprint = ? LIMIT 1");
  s.bind(1, fingerprint);
  return s.step();
}

std::optional<RecordedCopy> ImportStore::recorded_copy(const std::string& fingerprint) {
  Statement s(*statements_, handle(), path_, Doing::read,
              "SELECT dest_path, size FROM imported_files WHERE fingerprint = ? LIMIT 1");
  s.bind(1, fingerprint);
  if (!s.step()) return std::nullopt;
  return RecordedCopy{s.text(0), s.integer(1)};
}

std::vector<ImportStore::KeyedFile> ImportStore::files_with_key_prefix(const std::string& type,
                                                                     const std::string& key_prefix) {
  std::vector<KeyedFile> files;
  if (type.empty() || key_prefix.empty()) return files;
  // A range on the key, not LIKE: the prefix is the user's file name, wildcards and all.
  std::string end = key_prefix;
  end.back() = static_cast<char>(end.back() + 1);
  Statement s(handle(), path_, Doing::read,
              "SELECT k.source_key, k.fingerprint, f.dest_path, k.source_path FROM imported_source_keys k "
              "JOIN imported_files f ON f.fingerprint = k.fingerprint "
              "WHERE k.source_type = ? AND k.source_key >= ? AND k.source_key < ? ORDER BY k.source_key");
  s.bind(1, type).bind(2, key_prefix).bind(3, end);
  while (s.step()) files.push_back(KeyedFile{s.text(0), s.text(1), s.text(2), s.text(3)});
  return files;
}

void ImportStore::record(const std::string& fingerprint, const std::string& source_path,
                         const std::string& dest_path, int64_t size, const std::string& sha256,
                         const std::string& type, const std::string& key, const std::string& item_fingerprint) {
  WriteTransaction tx(writable(), path_, Doing::write);
  Statement(*statements_, db_, path_, Doing::write,
            "INSERT OR REPLACE INTO imported_files "
            "(fingerprint, source_path, dest_path, size, sha256, source_type, source_key, item_fingerprint) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, fingerprint)
      .bind(2, source_path)
      .bind(3, dest_path)
      .bind(4, size)
      .bind(5, sha256)
      .bind(6, type)
      .bind(7, key)
      .bind(8, item_fingerprint)
      .run();
  store_sql::record_source_key(db_, path_, Doing::write, type, key, fingerprint, source_path, statements_.get());
  tx.commit();
}

ImportStore::Batch::Batch(ImportStore& store)
    : tx_(std::make_unique<WriteTransaction>(store.writable(), store.path_, Doing::write)) {}

ImportStore::Batch::~Batch() = default;

void ImportStore::Batch::commit() { tx_->commit(); }

}  // namespace plimber
