// Writing one row of imported_source_keys, shared by the store's operations and the backfill of
// the schema set-up. Internal to store/.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "plimber/store/statement.h"

namespace plimber::store_sql {

// Nothing when type or key is empty; otherwise inserts or replaces the (type, key) row, so its
// imported_at is renewed. Runs inside the caller's transaction; with `cache`, the statement is
// kept there for the next row.
void record_source_key(sqlite3* db, const std::filesystem::path& store, Doing doing, const std::string& type,
                       const std::string& key, const std::string& fingerprint, const std::string& source_path,
                       StatementCache* cache = nullptr);

}  // namespace plimber::store_sql
