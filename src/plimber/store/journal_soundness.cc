/*
 * Runs SQLite's quick check on a journal and turns the result into a short text, a refusal or
 * nothing. journal_damage separates damage, which it returns as text, from other failures, which
 * it throws. require_journal_to_write builds on it: it words the damage through
 * damaged_journal_text, then compares the schema version on a second read-only connection.
 */
#include "plimber/store/journal_soundness.h"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>
#include <sqlite3.h>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/store/import_store.h"
#include "plimber/store/journal_connection.h"
#include "plimber/store/schema.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr int kFindingsShown = 3;

// Extended codes carry the primary code in the low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool is_damage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

std::optional<std::string> journal_damage(const fs::path& archive) {
  const fs::path store = store_path_for(archive);
  std::error_code ec;
  if (!fs::exists(store, ec)) return std::nullopt;
  const store_sql::JournalConnection connection(store, SQLITE_OPEN_READONLY);
  sqlite3* db = connection.db();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // A file that is no database can already fail here, as preparing reads the schema. A failed
    // prepare leaves stmt null, so there is nothing to finalize.
    if (is_damage(rc)) return std::string(sqlite3_errmsg(db));
    store_sql::throw_sqlite(store, store_sql::Doing::read, rc, sqlite3_errmsg(db));
  }
  std::string findings;
  int count = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    // A row may hold several findings, one a line, after the database's name.
    std::string_view rest = text ? reinterpret_cast<const char*>(text) : "";
    while (!rest.empty()) {
      // Without a newline, find gives npos and the minimum makes it the length. For "a\nb" the
      // first pass takes "a" and leaves "b"; the second takes "b", and the clamp below stops the
      // prefix from running past the end.
      const size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (line.empty() || line == "ok" || line == "*** in database main ***") continue;
      // Counting goes on past the limit so the total is known: five findings give three joined by
      // "; " and a note that 2 more exist.
      if (count++ < kFindingsShown) findings += std::string(findings.empty() ? "" : "; ") + std::string(line);
    }
  }
  if (count > kFindingsShown) findings += fmt::format(" (и ещё {})", count - kFindingsShown);
  if (rc != SQLITE_DONE) {
    // The check itself can stop on the damage, after naming some of it.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (!is_damage(rc)) store_sql::throw_sqlite(store, store_sql::Doing::read, rc, message.c_str());
    return findings.empty() ? message : findings + "; " + message;
  }
  sqlite3_finalize(stmt);
  // Lines such as "ok" were skipped without counting, so zero means that the check ran to its end
  // and reported nothing.
  if (count == 0) return std::nullopt;
  return findings;
}

std::string damaged_journal_text(const fs::path& archive, const std::string& damage) {
  return fmt::format("Журнал импорта повреждён: {}: {}. Ничего не изменено.", printable_path(store_path_for(archive)),
                     printable_text(damage));
}

void require_journal_to_write(const fs::path& archive) {
  const fs::path store = store_path_for(archive);
  std::error_code ec;
  if (!fs::exists(store, ec)) return;
  // The damage first: a file too damaged to tell its version is named as damaged.
  if (auto damage = journal_damage(archive)) throw StoreError(damaged_journal_text(archive, *damage));
  // A read-only JournalConnection does not check the version itself, so the check is called
  // explicitly. This way a journal is refused before anything opens it for writing.
  const store_sql::JournalConnection connection(store, SQLITE_OPEN_READONLY);
  store_sql::refuse_newer_schema(connection.db(), store);
}

}  // namespace plimber
