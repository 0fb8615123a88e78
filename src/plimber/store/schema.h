// The store's schema: four tables, the upgrade of stores from before source keys, the backfill
// of device source keys, four indexes. Internal to store/.
//
// A store at the current schema version (PRAGMA user_version) needs none of it, so opening such
// a store reads one header field and writes nothing: a reader never waits for an import.
#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace plimber::store_sql {

// Raised whenever the set-up changes what a store holds; older versions are set up on opening.
inline constexpr int kSchemaVersion = 3;

// True when the store needs no set-up (a store of a newer program counts as current).
bool schema_is_current(sqlite3* db, const std::filesystem::path& store);

// Throws StoreError "Журнал создан более новой версией НОЛИКА; обновите программу." when the
// store's version is above kSchemaVersion: this program would write rows that program does not
// expect, or fail half-way through a run. Reading such a store is fine.
void refuse_newer_schema(sqlite3* db, const std::filesystem::path& store);

// Tables, upgrade, backfill, indexes and the version, in one write transaction; does nothing
// when another process has brought the store to the current version meanwhile.
void set_up_schema(sqlite3* db, const std::filesystem::path& store);

}  // namespace plimber::store_sql
