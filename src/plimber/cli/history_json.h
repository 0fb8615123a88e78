// The history listing printed by "history-json": one line holding a JSON array with one object per
// session, in the order given. Keys and their order are fixed (id, started_at, finished_at,
// source_type, source_path, archive_path, status, media_found, new_files, duplicates, imported,
// error_text, then backup_missing only for a session that wrote backups: the files they lack);
// separators are ", " and ": " with no other white space; text outside ASCII stays
// raw UTF-8 and stored bytes that are not UTF-8 become U+FFFD. The shell passes the line to the
// page unchanged, so its bytes are part of the contract.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plimber/store/import_store.h"

namespace plimber {

// The array without a line end; "[]" for no sessions.
// `backup_gaps`: session id -> files its backups lack (session_backups.h).
std::string history_json(const std::vector<ImportSession>& sessions,
                         const std::map<int64_t, int64_t>& backup_gaps = {});

}  // namespace plimber
