#include "plimber/store/own_tables.h"

#include <string>

#include "plimber/store/statement.h"

namespace plimber::store_sql {

bool has_table(sqlite3* db, const std::filesystem::path& store, const char* name) {
  Statement s(db, store, Doing::read, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  s.bind(1, std::string(name));
  return s.step();
}

}  // namespace plimber::store_sql
