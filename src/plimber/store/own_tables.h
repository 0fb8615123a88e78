// Tables that later additions keep beside ImportStore's, made by their first write: a reader of
// an archive that never used the addition finds no table and reads nothing. Internal to store/.
#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace plimber::store_sql {

bool has_table(sqlite3* db, const std::filesystem::path& store, const char* name);

// Whether the journal file is there at all: a reader of an archive without one reads nothing and
// creates nothing.
bool store_exists(const std::filesystem::path& store);

}  // namespace plimber::store_sql
