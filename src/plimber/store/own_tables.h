// Tables that later additions keep beside ImportStore's, made by their first write: a reader of
// an archive that never used the addition finds no table and reads nothing. Internal to store/.
#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace plimber::store_sql {

bool has_table(sqlite3* db, const std::filesystem::path& store, const char* name);

}  // namespace plimber::store_sql
