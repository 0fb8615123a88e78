/*
 * Looks up imported contents and device source keys straight from the journal's tables. Each call
 * opens its own read-only connection and closes it on return, so two calls may see different
 * states of the journal. A missing store is answered before any open, with an empty list or no
 * value.
 */
#include "plimber/store/recorded_contents.h"

#include <system_error>

#include "plimber/store/import_store.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/own_tables.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::Statement;

std::vector<RecordedContent> read_recorded_contents(const fs::path& archive, std::optional<int64_t> session) {
  std::vector<RecordedContent> out;
  const fs::path store = store_path_for(archive);
  if (!store_sql::store_exists(store)) return out;
  store_sql::JournalConnection connection(store, SQLITE_OPEN_READONLY);
  // The session filter goes through dest_path, so a content is listed only while its
  // imported_files row carries a path which that session imported; files the session saw as
  // duplicates do not count. IN also keeps a content to one entry when several session rows name
  // its path.
  const char* sql = session ? "SELECT fingerprint, dest_path, size, sha256, source_path FROM imported_files "
                              "WHERE dest_path IN (SELECT dest_path FROM import_session_files "
                              "WHERE session_id = ? AND status = 'imported') ORDER BY dest_path"
                            : "SELECT fingerprint, dest_path, size, sha256, source_path FROM imported_files "
                              "ORDER BY dest_path";
  Statement s(connection.db(), store, Doing::read, sql);
  // Only the session query has a placeholder, so binding without a session would have no parameter
  // to fill.
  if (session) s.bind(1, *session);
  while (s.step()) out.push_back({s.text(0), s.text(1), s.integer(2), s.text(3), s.text(4)});
  return out;
}

std::optional<std::string> fingerprint_of_source_key(const fs::path& archive, const std::string& type,
                                                     const std::string& key) {
  const fs::path store = store_path_for(archive);
  if (!store_sql::store_exists(store)) return std::nullopt;
  store_sql::JournalConnection connection(store, SQLITE_OPEN_READONLY);
  Statement s(connection.db(), store, Doing::read,
              "SELECT fingerprint FROM imported_source_keys WHERE source_type = ? AND source_key = ?");
  s.bind(1, type).bind(2, key);
  // The two bound columns form the table's primary key, so there is at most one row and a single
  // step decides. Both texts must match exactly as recorded.
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

}  // namespace plimber
