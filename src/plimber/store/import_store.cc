#include "plimber/store/import_store.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/store/sqlite_statement.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace plimber {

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

ImportSession read_session(const Statement& s) {
  ImportSession out;
  out.id = s.integer(0);
  out.started_at = s.text(1);
  out.finished_at = s.text(2);
  out.source_type = s.text(3);
  out.source_path = s.text(4);
  out.archive_path = s.text(5);
  out.staging_path = s.text(6);
  out.status = s.text(7);
  out.total_seen = s.integer(8);
  out.media_found = s.integer(9);
  out.ignored = s.integer(10);
  out.new_files = s.integer(11);
  out.duplicates = s.integer(12);
  out.imported = s.integer(13);
  out.error_text = s.text(14);
  return out;
}

[[noreturn]] void throw_folder(const fs::path& store, const std::string& reason) {
  throw StoreError(fmt::format("Не удалось открыть журнал импорта {}: {}", path_text(store), reason));
}

// Creates the folder and any missing parents, with a message that names the part that failed.
void make_folder(const fs::path& store, const fs::path& folder) {
  fs::path so_far;
  for (const fs::path& part : folder) {
    so_far /= part;
    if (part.empty()) continue;  // a trailing separator
    std::error_code ec;
    fs::file_status st = fs::status(so_far, ec);
    if (fs::is_directory(st)) continue;
    if (fs::exists(st))
      throw_folder(store, fmt::format("на месте папки {} находится файл", path_text(so_far)));
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw_folder(store,
                   fmt::format("папка {} недоступна: {}", path_text(so_far), os_error_text(ec.value())));
    if (!fs::create_directory(so_far, ec) && ec) {
      if (fs::is_directory(so_far)) continue;  // made by someone else meanwhile
      throw_folder(store, fmt::format("не удалось создать папку {}: {}", path_text(so_far),
                                      os_error_text(ec.value())));
    }
  }
}

#ifdef _WIN32
// The leading dot hides ".plimber" elsewhere; on Windows it takes the hidden attribute.
// Best effort: any failure leaves the folder as it is.
void hide_folder(const fs::path& folder) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(folder.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

#else
void hide_folder(const fs::path&) {}
#endif

// "/" + relative path lower-cased + "|" + size, or empty when the file is not inside staging.
std::string staged_source_key(const std::string& staging_path, const std::string& file_path, int64_t size) {
  fs::path staging = resolve_path(fs::path(staging_path));
  fs::path file = resolve_path(fs::path(file_path));
  std::optional<fs::path> relative = relative_inside(file, staging);
  if (!relative) return {};
  std::string text = relative->generic_string();
  for (char& c : text)
    if (c == '\\') c = '/';
  size_t begin = text.find_first_not_of('/');
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of('/');
  text = text.substr(begin, end - begin + 1);
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "/" + a temporary here.
  std::string key = "/";
  key += to_lower_unicode(text);
  key += '|';
  key += std::to_string(size < 0 ? 0 : size);
  return key;
}

// Inserts or replaces the (type, key) row, so its imported_at is renewed.
void record_source_key(sqlite3* db, const fs::path& store, Doing doing, const std::string& type,
                       const std::string& key, const std::string& fingerprint,
                       const std::string& source_path) {
  if (type.empty() || key.empty()) return;
  Statement(db, store, doing,
            "INSERT OR REPLACE INTO imported_source_keys (source_type, source_key, fingerprint, source_path) "
            "VALUES (?, ?, ?, ?)")
      .bind(1, type)
      .bind(2, key)
      .bind(3, fingerprint)
      .bind(4, source_path)
      .run();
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
      candidates.push_back(
          {select.text(0), select.text(1), select.text(3), select.text(4), select.integer(2)});
  }
  for (const Candidate& c : candidates) {
    std::string type = stable_source_type(c.source_type);
    if (type != "iphone" && type != "android") continue;
    std::string key = staged_source_key(c.staging_path, c.source_path, c.size);
    if (key.empty()) continue;
    Statement(
        db, store, Doing::open,
        "UPDATE imported_files SET source_type = ?, source_key = ? WHERE fingerprint = ? AND source_key = ''")
        .bind(1, type)
        .bind(2, key)
        .bind(3, c.fingerprint)
        .run();
    record_source_key(db, store, Doing::open, type, key, c.fingerprint, c.source_path);
  }
}

// Tables, the upgrade of older stores, the backfill and the indexes, in one transaction.
void set_up_schema(sqlite3* db, const fs::path& store) {
  WriteTransaction tx(db, store, Doing::open);
  for (const char* sql : kCreateTables) exec(db, store, Doing::open, sql);

  // Stores from before source keys lack the two columns.
  bool has_type = false, has_key = false;
  {
    Statement columns(db, store, Doing::open, "PRAGMA table_info(imported_files)");
    while (columns.step()) {
      std::string name = columns.text(1);
      has_type = has_type || name == "source_type";
      has_key = has_key || name == "source_key";
    }
  }
  if (!has_type)
    exec(db, store, Doing::open,
         "ALTER TABLE imported_files ADD COLUMN source_type TEXT NOT NULL DEFAULT ''");
  if (!has_key)
    exec(db, store, Doing::open, "ALTER TABLE imported_files ADD COLUMN source_key TEXT NOT NULL DEFAULT ''");

  backfill_source_keys(db, store);

  for (const char* sql : kCreateIndexes) exec(db, store, Doing::open, sql);
  tx.commit();
}

}  // namespace

bool is_skip_manifest_name(std::string_view file_name) { return starts_with(file_name, SKIP_MANIFEST_PREFIX); }

std::string stable_source_type(const std::string& source_type) {
  if (starts_with(source_type, "iphone")) return "iphone";
  if (starts_with(source_type, "android")) return "android";
  return source_type;
}

std::filesystem::path store_path_for(const std::filesystem::path& archive) {
  return archive / ".plimber" / "imports.sqlite3";
}

ImportStore::ImportStore(const std::filesystem::path& archive) : path_(store_path_for(archive)) {
  fs::path folder = path_.parent_path();
  make_folder(path_, folder);
  hide_folder(folder);

  // SQLite creates only a missing file. A file that fails to open is left exactly as it is:
  // nothing stored is ever recreated or deleted here.
  db_ = open_sqlite(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    set_up_schema(db_, path_);
  } catch (...) {
    close();
    throw;
  }
}

ImportStore::~ImportStore() { close(); }

void ImportStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

sqlite3* ImportStore::handle() const {
  if (!db_) throw StoreError(fmt::format("Журнал импорта {} уже закрыт.", path_text(path_)));
  return db_;
}

bool ImportStore::has_fingerprint(const std::string& fingerprint) {
  Statement s(handle(), path_, Doing::read, "SELECT 1 FROM imported_files WHERE fingerprint = ? LIMIT 1");
  s.bind(1, fingerprint);
  return s.step();
}

bool ImportStore::has_source_key(const std::string& type, const std::string& key) {
  if (type.empty() || key.empty()) return false;
  {
    Statement s(handle(), path_, Doing::read,
                "SELECT 1 FROM imported_source_keys WHERE source_type = ? AND source_key = ? LIMIT 1");
    s.bind(1, type).bind(2, key);
    if (s.step()) return true;
  }
  Statement s(handle(), path_, Doing::read,
              "SELECT 1 FROM imported_files WHERE source_type = ? AND source_key = ? LIMIT 1");
  s.bind(1, type).bind(2, key);
  return s.step();
}

std::set<std::string> ImportStore::known_source_keys(const std::string& type) {
  std::set<std::string> keys;
  if (type.empty()) return keys;
  Statement s(handle(), path_, Doing::read,
              "SELECT source_key FROM imported_source_keys WHERE source_type = ?1 AND source_key != '' "
              "UNION SELECT source_key FROM imported_files WHERE source_type = ?1 AND source_key != ''");
  s.bind(1, type);
  while (s.step()) keys.insert(s.text(0));
  return keys;
}

void ImportStore::record(const std::string& fingerprint, const std::string& source_path,
                         const std::string& dest_path, int64_t size, const std::string& sha256,
                         const std::string& type, const std::string& key) {
  WriteTransaction tx(handle(), path_, Doing::write);
  Statement(db_, path_, Doing::write,
            "INSERT OR REPLACE INTO imported_files "
            "(fingerprint, source_path, dest_path, size, sha256, source_type, source_key) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(1, fingerprint)
      .bind(2, source_path)
      .bind(3, dest_path)
      .bind(4, size)
      .bind(5, sha256)
      .bind(6, type)
      .bind(7, key)
      .run();
  record_source_key(db_, path_, Doing::write, type, key, fingerprint, source_path);
  tx.commit();
}

void ImportStore::attach_source_key(const std::string& fingerprint, const std::string& type,
                                    const std::string& key, const std::string& source_path) {
  if (type.empty() || key.empty()) return;
  WriteTransaction tx(handle(), path_, Doing::write);
  record_source_key(db_, path_, Doing::write, type, key, fingerprint, source_path);
  Statement(db_, path_, Doing::write,
            "UPDATE imported_files SET source_type = ?, source_key = ?, source_path = ? "
            "WHERE fingerprint = ? AND (source_type = '' OR source_key = '')")
      .bind(1, type)
      .bind(2, key)
      .bind(3, source_path)
      .bind(4, fingerprint)
      .run();
  tx.commit();
}

size_t ImportStore::write_source_skip_manifest(const std::string& type, const std::filesystem::path& file,
                                               const char* line_end) {
  std::set<std::string> keys = known_source_keys(type);  // a set of bytes: sorted by character code
  std::string text;
  bool first = true;
  auto add_line = [&](std::string_view line) {
    if (!first) text += line_end;
    first = false;
    text += line;
  };
  for (const std::string& key : keys) {
    add_line(key);
    size_t bar = key.rfind('|');
    if (bar != std::string::npos && bar > 0) add_line(key.substr(0, bar) + "|0");
  }

  auto fail = [&](int error_number) {
    throw StoreError(fmt::format("Не удалось записать список известных файлов {}: {}", path_text(file),
                                 os_error_text(error_number)));
  };
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) fail(ec.value());
  }
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) fail(errno ? errno : EIO);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) fail(errno ? errno : EIO);
  return keys.size();
}

int64_t ImportStore::create_session(const std::string& source_type, const std::string& source_path,
                                    const std::string& archive_path, const std::string& staging_path) {
  WriteTransaction tx(handle(), path_, Doing::write);
  Statement(db_, path_, Doing::write,
            "INSERT INTO import_sessions (source_type, source_path, archive_path, staging_path) VALUES (?, "
            "?, ?, ?)")
      .bind(1, source_type)
      .bind(2, source_path)
      .bind(3, archive_path)
      .bind(4, staging_path)
      .run();
  int64_t id = sqlite3_last_insert_rowid(db_);
  tx.commit();
  return id;
}

void ImportStore::finish_session(int64_t id, const std::string& status,
                                 const std::optional<ImportSummary>& summary, const std::string& error_text,
                                 const std::optional<std::string>& staging_path) {
  ImportSummary counts = summary.value_or(ImportSummary{});
  WriteTransaction tx(handle(), path_, Doing::write);
  // The staging path changes only when one is given (NULL keeps the stored one).
  Statement s(
      db_, path_, Doing::write,
      "UPDATE import_sessions SET finished_at = CURRENT_TIMESTAMP, status = ?1, total_seen = ?2, "
      "media_found = ?3, ignored = ?4, new_files = ?5, duplicates = ?6, imported = ?7, error_text = ?8, "
      "staging_path = COALESCE(?9, staging_path) WHERE id = ?10");
  s.bind(1, status)
      .bind(2, counts.total_seen)
      .bind(3, counts.media_found)
      .bind(4, counts.ignored)
      .bind(5, counts.new_files)
      .bind(6, counts.duplicates)
      .bind(7, counts.imported)
      .bind(8, error_text)
      .bind(10, id);
  if (staging_path) s.bind(9, *staging_path);
  s.run();
  tx.commit();
}

void ImportStore::record_session_file(int64_t session_id, const std::string& source_path,
                                      const std::string& dest_path, const std::string& file_name,
                                      const std::string& kind, const std::string& status,
                                      const std::string& date_taken, const std::string& date_source,
                                      int64_t size, const std::string& sha256) {
  WriteTransaction tx(handle(), path_, Doing::write);
  Statement(
      db_, path_, Doing::write,
      "INSERT INTO import_session_files "
      "(session_id, source_path, dest_path, file_name, kind, status, date_taken, date_source, size, sha256) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, session_id)
      .bind(2, source_path)
      .bind(3, dest_path)
      .bind(4, file_name)
      .bind(5, kind)
      .bind(6, status)
      .bind(7, date_taken)
      .bind(8, date_source)
      .bind(9, size)
      .bind(10, sha256)
      .run();
  tx.commit();
}

std::vector<ImportSession> ImportStore::list_sessions(int64_t limit) {
  std::vector<ImportSession> sessions;
  if (limit == 0) return sessions;
  // SQLite reads a negative LIMIT as no limit at all.
  Statement s(
      handle(), path_, Doing::read,
      "SELECT id, started_at, finished_at, source_type, source_path, archive_path, staging_path, status, "
      "total_seen, media_found, ignored, new_files, duplicates, imported, error_text "
      "FROM import_sessions ORDER BY started_at DESC, id DESC LIMIT ?");
  s.bind(1, limit < 0 ? int64_t{-1} : limit);
  while (s.step()) sessions.push_back(read_session(s));
  return sessions;
}

std::vector<ImportSessionFile> ImportStore::list_session_files(int64_t session_id, int64_t limit) {
  std::vector<ImportSessionFile> files;
  if (limit == 0) return files;
  Statement s(
      handle(), path_, Doing::read,
      "SELECT id, session_id, source_path, dest_path, file_name, kind, status, date_taken, date_source, "
      "size, sha256 FROM import_session_files WHERE session_id = ? ORDER BY id ASC LIMIT ?");
  s.bind(1, session_id).bind(2, limit < 0 ? int64_t{-1} : limit);
  while (s.step()) {
    ImportSessionFile f;
    f.id = s.integer(0);
    f.session_id = s.integer(1);
    f.source_path = s.text(2);
    f.dest_path = s.text(3);
    f.file_name = s.text(4);
    f.kind = s.text(5);
    f.status = s.text(6);
    f.date_taken = s.text(7);
    f.date_source = s.text(8);
    f.size = s.integer(9);
    f.sha256 = s.text(10);
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace plimber
