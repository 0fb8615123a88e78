// The import journal of one archive: ".plimber/imports.sqlite3" inside the archive folder.
// It remembers every content ever imported (by fingerprint), which source files are known to be
// in the archive (source keys), and the history of import runs with their per-file results.
//
// Use it as a scoped object: open, a few operations, let it go. Every writing operation is its
// own short transaction and has committed when it returns, unless a Batch is open: then the
// writes join the batch and commit with it (group commit).
//
// On a local file system the journal is in WAL mode with synchronous=NORMAL, so readers never
// wait for a writer; on network and FUSE file systems it keeps the rollback journal. Opening a
// store at the current schema writes nothing (the history listing takes no write lock); a
// missing store is created and an older one upgraded. The journal mode is set by the first
// write of a connection.
//
// Database errors are not caught here: they reach the caller as StoreError, whose Russian text
// names the store file and ends with SQLite's own description. A store locked by another process is waited for up to 5 seconds per
// statement. A file that fails to open is never recreated or deleted. One thread at a time per
// object; several processes may open one store at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/common/summary.h"
#include "plimber/store/file_system_kind.h"

struct sqlite3;

namespace plimber {

namespace store_sql {
class StatementCache;
class WriteTransaction;
}

// A journal row's key: "<size>:<sha256>" (the content's size in bytes, its SHA-256 in lower-case
// hex).
std::string make_fingerprint(int64_t size, const std::string& sha256);

class StoreError : public Error {
 public:
  using Error::Error;
};

struct ImportSession {
  int64_t id = 0;
  std::string started_at, finished_at, source_type, source_path, archive_path, staging_path, status;
  int64_t total_seen = 0, media_found = 0, ignored = 0, new_files = 0, duplicates = 0, imported = 0;
  std::string error_text;
};

// Where the journal's row of a content says its archive copy is, and that copy's size.
struct RecordedCopy {
  std::string dest_path;
  int64_t size = 0;
};

struct ImportSessionFile {
  int64_t id = 0;
  int64_t session_id = 0;
  std::string source_path, dest_path, file_name, kind, status, date_taken, date_source;
  int64_t size = 0;
  std::string sha256;
};

// Skip manifests (the known device files handed to a device helper) are named with this prefix;
// they are never media and an import never counts them.
inline constexpr const char* SKIP_MANIFEST_PREFIX = ".nolika-known-";
bool is_skip_manifest_name(std::string_view file_name);

// "iphone..." -> "iphone", "android..." -> "android", anything else unchanged.
std::string stable_source_type(const std::string& source_type);

// ".plimber/imports.sqlite3" below the archive folder (used as given).
std::filesystem::path store_path_for(const std::filesystem::path& archive);

struct StoreOptions {
  // The kind of file system holding the store; found with statfs when absent.
  std::optional<FileSystemKind> file_system;
  // An existing store opened for reading only (a write-protected archive): nothing is created,
  // set up or written, and every write fails with StoreError.
  bool read_only = false;
};

class ImportStore {
 public:
  // Creates the archive folder, ".plimber" and the database as needed and, unless the store is
  // at the current schema, sets up the schema (tables, upgrade of older stores, backfill of
  // device source keys, indexes) and commits. A store of a newer program is opened as it is and
  // refuses the first write ("Журнал создан более новой версией НОЛИКА; обновите программу.").
  explicit ImportStore(const std::filesystem::path& archive, const StoreOptions& options = {});
  ~ImportStore();
  ImportStore(const ImportStore&) = delete;
  ImportStore& operator=(const ImportStore&) = delete;

  void close();

  // The writes made while it is open form one transaction, committed by commit(); dropped
  // without commit (a failure), they are rolled back. One at a time per store; the store must
  // outlive it.
  class Batch {
   public:
    explicit Batch(ImportStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void commit();

   private:
    std::unique_ptr<store_sql::WriteTransaction> tx_;
  };

  const std::filesystem::path& path() const { return path_; }

  bool has_fingerprint(const std::string& fingerprint);
  std::optional<RecordedCopy> recorded_copy(const std::string& fingerprint);
  bool has_source_key(const std::string& type, const std::string& key);
  std::set<std::string> known_source_keys(const std::string& type);

  // `item_fingerprint`: the fingerprint of the primary of the file's item, '' for an item of one file.
  void record(const std::string& fingerprint, const std::string& source_path, const std::string& dest_path,
              int64_t size, const std::string& sha256, const std::string& type = "",
              const std::string& key = "", const std::string& item_fingerprint = "");
  // The files of a source type whose source key starts with `key_prefix` ("/dcim/100apple/img_0001."),
  // as {source key, fingerprint, stored archive path}, by key.
  struct KeyedFile {
    std::string key, fingerprint, archived_path;
    std::string source_path;  // where the file was when it was imported
  };
  std::vector<KeyedFile> files_with_key_prefix(const std::string& type, const std::string& key_prefix);
  void attach_source_key(const std::string& fingerprint, const std::string& type, const std::string& key,
                         const std::string& source_path);
  // The known keys of the type, sorted by character code, each followed by its "<path>|0" line,
  // joined by line_end (the Host's) with none after the last; parent folders are created.
  // Returns the number of keys written (not of lines).
  size_t write_source_skip_manifest(const std::string& type, const std::filesystem::path& file,
                                    const char* line_end = "\n");
  // The manifest our own phone helpers read: the keys of the type whose content the journal still
  // lists, sorted, each escaped (device_file_key.h) and ended by LF. Returns the number of keys.
  size_t write_device_skip_manifest(const std::string& type, const std::filesystem::path& file);

  int64_t create_session(const std::string& source_type, const std::string& source_path,
                         const std::string& archive_path, const std::string& staging_path = "");
  void finish_session(int64_t id, const std::string& status, const std::optional<ImportSummary>& summary = {},
                      const std::string& error_text = "",
                      const std::optional<std::string>& staging_path = {});
  void record_session_file(int64_t session_id, const std::string& source_path, const std::string& dest_path,
                           const std::string& file_name, const std::string& kind, const std::string& status,
                           const std::string& date_taken, const std::string& date_source, int64_t size,
                           const std::string& sha256, const std::string& item_fingerprint = "");

  // Newest first (started_at, then id, descending); a negative limit means no limit.
  std::vector<ImportSession> list_sessions(int64_t limit = 50);
  // By id ascending; a negative limit means no limit.
  std::vector<ImportSessionFile> list_session_files(int64_t session_id, int64_t limit = 500);

 private:
  // The open database; StoreError once closed.
  sqlite3* handle() const;
  // The same, with the journal mode of the file system set (once per connection).
  sqlite3* writable();

  std::filesystem::path path_;
  FileSystemKind file_system_ = FileSystemKind::local;
  bool journal_set_ = false;
  bool read_only_ = false;
  sqlite3* db_ = nullptr;
  // The statements written for every file, kept prepared while the connection is open.
  std::unique_ptr<store_sql::StatementCache> statements_;
};

}  // namespace plimber
