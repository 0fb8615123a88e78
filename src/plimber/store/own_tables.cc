/*
 * Two lookups that let a reader stop early: whether the journal file exists and whether a given
 * table is in it.
 */
#include "plimber/store/own_tables.h"

#include <string>
#include <system_error>

#include "plimber/store/statement.h"

namespace plimber::store_sql {

bool has_table(sqlite3* db, const std::filesystem::path& store, const char* name) {
  Statement s(db, store, Doing::read, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(1, std::string(name));
  return s.step();
}

bool store_exists(const std::filesystem::path& store) {
  std::error_code ec;
  // With the error code overload nothing is thrown: a directory, a missing path or a failed lookup
  // all give false.
  return std::filesystem::is_regular_file(store, ec);
}

}  // namespace plimber::store_sql
