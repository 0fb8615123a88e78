#include "plimber/store/archive_file_info.h"

#include <sqlite3.h>

#include <vector>

#include "plimber/store/import_store.h"
#include "plimber/store/statement.h"
#include "plimber/store/store_files.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::Statement;

namespace {

bool has_table(sqlite3* db, const fs::path& store, const char* name) {
  Statement s(db, store, Doing::read, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(1, std::string(name));
  return s.step();
}

// The texts the journal may hold for the file: the path itself, and its place below every archive
// folder the sessions were written with.
std::vector<std::string> stored_forms(sqlite3* db, const fs::path& store, const fs::path& archive,
                                      const fs::path& path) {
  std::vector<std::string> forms = {path.lexically_normal().native()};
  const fs::path relative = path.lexically_normal().lexically_relative(archive.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return forms;
  forms.push_back((archive / relative).native());
  if (has_table(db, store, "import_sessions")) {
    Statement s(db, store, Doing::read,
                "SELECT DISTINCT archive_path FROM import_sessions WHERE archive_path != ''");
    while (s.step()) forms.push_back((fs::path(s.text(0)) / relative).native());
  }
  return forms;
}

// "file:" and the path with every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// The journal opened to read without leaving anything behind. A read-only connection to a WAL
// journal creates its -wal and -shm files when they are missing: then no connection is open and
// nothing waits in a log, so the main file alone is read (immutable). While an import runs they
// exist and are used as they are. A lock held by a writer is an error at once, never waited for.
class ReadOnlyJournal {
 public:
  explicit ReadOnlyJournal(const fs::path& store) {
    fs::path wal = store;
    wal += "-wal";
    std::error_code ec;
    const bool logged = fs::exists(wal, ec);
    const std::string uri =
        file_uri(sqlite_file_name(store)) + (logged ? "?mode=ro" : "?mode=ro&immutable=1");
    const int rc = sqlite3_open_v2(uri.c_str(), &db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      store_sql::throw_sqlite(store, Doing::open, rc, message.c_str());
    }
    sqlite3_busy_timeout(db_, 0);
  }
  ~ReadOnlyJournal() { sqlite3_close(db_); }
  ReadOnlyJournal(const ReadOnlyJournal&) = delete;
  ReadOnlyJournal& operator=(const ReadOnlyJournal&) = delete;
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::optional<ArchiveFileInfo> read_archive_file_info(const fs::path& archive, const fs::path& path) {
  const fs::path store = store_path_for(archive);
  std::error_code ec;
  if (!fs::exists(store, ec)) return std::nullopt;
  const ReadOnlyJournal connection(store);
  sqlite3* const db = connection.db();

  // The same seven columns from each table that may know the file, the richest first: the
  // session's row (with its date), an adopted file's row (its fingerprint's row names the archive
  // file as its own source), the fingerprint's row.
  struct Source {
    const char* table;
    const char* sql;
  };
  static constexpr Source kSources[] = {
      {"import_session_files",
       "SELECT f.dest_path, f.date_taken, f.date_source, f.size, f.session_id, f.source_path, "
       "COALESCE((SELECT i.imported_at FROM imported_files i WHERE i.dest_path = f.dest_path LIMIT 1), "
       "(SELECT started_at FROM import_sessions WHERE id = f.session_id), '') "
       "FROM import_session_files f WHERE f.dest_path = ? AND f.status = 'imported' ORDER BY f.id DESC LIMIT "
       "1"},
      {"adopted_files",
       "SELECT dest_path, '', '', size, 0, '', adopted_at FROM adopted_files WHERE dest_path = ?"},
      {"imported_files",
       "SELECT dest_path, '', '', size, 0, source_path, imported_at FROM imported_files WHERE dest_path = ? "
       "LIMIT 1"},
  };
  auto optional_text = [](std::string text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
  };
  for (const std::string& form : stored_forms(db, store, archive, path)) {
    for (const Source& source : kSources) {
      if (!has_table(db, store, source.table)) continue;
      Statement s(db, store, Doing::read, source.sql);
      s.bind(1, form);
      if (!s.step()) continue;
      ArchiveFileInfo info;
      info.archive_path = s.text(0);
      info.capture_time = optional_text(s.text(1));
      info.date_source = optional_text(s.text(2));
      info.size = s.integer(3);
      // Session ids start at 1.
      if (const int64_t session = s.integer(4); session > 0) info.session_id = session;
      info.source_path = optional_text(s.text(5));
      info.imported_at = optional_text(s.text(6));
      return info;
    }
  }
  return std::nullopt;
}

}  // namespace plimber
