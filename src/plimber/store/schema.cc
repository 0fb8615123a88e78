#include "plimber/store/schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/store/import_store.h"
#include "plimber/store/source_key_rows.h"
#include "plimber/store/statement.h"

namespace plimber::store_sql {

namespace {

namespace fs = std::filesystem;

// Tables first, then the indexes once the upgrade has added the columns they cover.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS imported_files ("
    "fingerprint TEXT PRIMARY KEY, "
    "source_path TEXT NOT NULL, "
    "dest_path TEXT NOT NULL, "
    "size INTEGER NOT NULL, "
    "sha256 TEXT NOT NULL, "
    "source_type TEXT NOT NULL DEFAULT '', "
    "source_key TEXT NOT NULL DEFAULT '', "
    "imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",

    "CREATE TABLE IF NOT EXISTS imported_source_keys ("
    "source_type TEXT NOT NULL, "
    "source_key TEXT NOT NULL, "
    "fingerprint TEXT NOT NULL, "
    "source_path TEXT NOT NULL, "
    "imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "source_device TEXT NOT NULL DEFAULT '', "
    "device_path TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (source_type, source_key))",

    "CREATE TABLE IF NOT EXISTS import_sessions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "started_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "finished_at TEXT NOT NULL DEFAULT '', "
    "source_type TEXT NOT NULL, "
    "source_path TEXT NOT NULL DEFAULT '', "
    "archive_path TEXT NOT NULL, "
    "staging_path TEXT NOT NULL DEFAULT '', "
    "status TEXT NOT NULL DEFAULT 'running', "
    "total_seen INTEGER NOT NULL DEFAULT 0, "
    "media_found INTEGER NOT NULL DEFAULT 0, "
    "ignored INTEGER NOT NULL DEFAULT 0, "
    "new_files INTEGER NOT NULL DEFAULT 0, "
    "duplicates INTEGER NOT NULL DEFAULT 0, "
    "imported INTEGER NOT NULL DEFAULT 0, "
    "error_text TEXT NOT NULL DEFAULT '')",

    "CREATE TABLE IF NOT EXISTS import_session_files ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id INTEGER NOT NULL, "
    "source_path TEXT NOT NULL, "
    "dest_path TEXT NOT NULL DEFAULT '', "
    "file_name TEXT NOT NULL, "
    "kind TEXT NOT NULL, "
    "status TEXT NOT NULL, "
    "date_taken TEXT NOT NULL DEFAULT '', "
    "date_source TEXT NOT NULL DEFAULT '', "
    "size INTEGER NOT NULL DEFAULT 0, "
    "sha256 TEXT NOT NULL DEFAULT '', "
    "FOREIGN KEY(session_id) REFERENCES import_sessions(id))",
};

constexpr const char* kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_imported_files_source ON imported_files(source_type, source_key)",
    "CREATE INDEX IF NOT EXISTS idx_imported_source_keys_fingerprint ON imported_source_keys(fingerprint)",
    "CREATE INDEX IF NOT EXISTS idx_import_sessions_started ON import_sessions(started_at DESC)",
    "CREATE INDEX IF NOT EXISTS idx_import_session_files_session ON import_session_files(session_id)",
};

int64_t schema_version(sqlite3* db, const fs::path& store) {
  Statement s(db, store, Doing::open, "PRAGMA user_version");
  return s.step() ? s.integer(0) : 0;
}

// "/" + relative path lower-cased + "|" + size, or empty when the file is not inside staging.
std::string staged_source_key(const std::string& staging_path, const std::string& file_path, int64_t size) {
  const fs::path staging = resolve_path(fs::path(staging_path));
  const fs::path file = resolve_path(fs::path(file_path));
  const std::optional<fs::path> relative = relative_inside(file, staging);
  if (!relative) return {};
  std::string text = relative->generic_string();
  for (char& c : text)
    if (c == '\\') c = '/';
  const size_t begin = text.find_first_not_of('/');
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of('/');
  text = text.substr(begin, end - begin + 1);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "/" + a temporary here.
  std::string key = "/";
  key += to_lower_unicode(text);
  key += '|';
  key += std::to_string(size < 0 ? 0 : size);
  return key;
}

// Device imports made before source keys existed: derive their keys from the staging folder
// the session recorded, so later device runs can skip those files before downloading them.
void backfill_source_keys(sqlite3* db, const fs::path& store) {
  struct Candidate {
    std::string fingerprint, source_path, source_type, staging_path;
    int64_t size;
  };
  std::vector<Candidate> candidates;
  {
    // The earliest session file of a content comes first, so it is the one that fills the
    // imported_files row.
    Statement select(db, store, Doing::open,
                     "SELECT f.fingerprint, sf.source_path, sf.size, s.source_type, s.staging_path "
                     "FROM imported_files f "
                     "JOIN import_session_files sf ON sf.sha256 = f.sha256 "
                     "AND sf.status IN ('imported', 'duplicate') "
                     "JOIN import_sessions s ON s.id = sf.session_id "
                     "WHERE f.source_key = '' AND s.staging_path != '' "
                     "ORDER BY f.rowid, sf.id");
    while (select.step())
      candidates.push_back({select.text(0), select.text(1), select.text(3), select.text(4), select.integer(2)});
  }
  for (const Candidate& c : candidates) {
    const std::string type = stable_source_type(c.source_type);
    if (type != "iphone" && type != "android") continue;
    const std::string key = staged_source_key(c.staging_path, c.source_path, c.size);
    if (key.empty()) continue;
    Statement(db, store, Doing::open,
              "UPDATE imported_files SET source_type = ?, source_key = ? WHERE fingerprint = ? AND source_key = ''")
        .bind(1, type)
        .bind(2, key)
        .bind(3, c.fingerprint)
        .run();
    record_source_key(db, store, Doing::open, type, key, c.fingerprint, c.source_path);
  }
}

}  // namespace

bool schema_is_current(sqlite3* db, const fs::path& store) { return schema_version(db, store) >= kSchemaVersion; }

void refuse_newer_schema(sqlite3* db, const fs::path& store) {
  if (schema_version(db, store) > kSchemaVersion)
    throw StoreError("Журнал создан более новой версией НОЛИКА; обновите программу.");
}

void set_up_schema(sqlite3* db, const fs::path& store) {
  WriteTransaction tx(db, store, Doing::open);
  if (schema_is_current(db, store)) return;  // another process was first
  for (const char* sql : kCreateTables) exec(db, store, Doing::open, sql);

  // Stores from before source keys lack the two columns.
  bool has_type = false, has_key = false;
  {
    Statement columns(db, store, Doing::open, "PRAGMA table_info(imported_files)");
    while (columns.step()) {
      const std::string name = columns.text(1);
      has_type = has_type || name == "source_type";
      has_key = has_key || name == "source_key";
    }
  }
  if (!has_type)
    exec(db, store, Doing::open, "ALTER TABLE imported_files ADD COLUMN source_type TEXT NOT NULL DEFAULT ''");
  if (!has_key)
    exec(db, store, Doing::open, "ALTER TABLE imported_files ADD COLUMN source_key TEXT NOT NULL DEFAULT ''");

  // Each file row names its item by the item's primary fingerprint; '' (rows from before) is an
  // item of one file.
  for (const char* table : {"imported_files", "import_session_files"}) {
    bool has_item = false;
    const std::string info = std::string("PRAGMA table_info(") + table + ")";
    Statement columns(db, store, Doing::open, info.c_str());
    while (columns.step()) has_item = has_item || columns.text(1) == "item_fingerprint";
    if (!has_item)
      exec(db, store, Doing::open,
           (std::string("ALTER TABLE ") + table + " ADD COLUMN item_fingerprint TEXT NOT NULL DEFAULT ''").c_str());
  }

  // Stores from before device file keys lack which phone a key's file came from, and where on it.
  bool has_device = false;
  {
    Statement columns(db, store, Doing::open, "PRAGMA table_info(imported_source_keys)");
    while (columns.step()) has_device = has_device || columns.text(1) == "source_device";
  }
  if (!has_device) {
    exec(db, store, Doing::open,
         "ALTER TABLE imported_source_keys ADD COLUMN source_device TEXT NOT NULL DEFAULT ''");
    exec(db, store, Doing::open, "ALTER TABLE imported_source_keys ADD COLUMN device_path TEXT NOT NULL DEFAULT ''");
  }

  backfill_source_keys(db, store);

  for (const char* sql : kCreateIndexes) exec(db, store, Doing::open, sql);
  // PRAGMA takes no bound values; the version is a constant of this program.
  exec(db, store, Doing::open, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  tx.commit();
}

}  // namespace plimber::store_sql
