// Which backup archives an import wrote to, and how many of its new files each did not receive
// («без резервной копии: N» in the history). Rows are written by the import that holds the
// archive's writer lock; readers never write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace plimber {

struct SessionBackup {
  std::string backup_path;  // the backup archive folder, resolved
  int64_t missing = 0;      // new files of the session the backup lacks
};

// Records (or replaces) one backup of a session. Throws StoreError.
void record_session_backup(const std::filesystem::path& archive, int64_t session, const SessionBackup& backup);

// The backups of one session, by path; empty without a journal or rows.
std::vector<SessionBackup> read_session_backups(const std::filesystem::path& archive, int64_t session);

// Session id -> files its backups lacked (summed over its backups), for the sessions that had any
// backup; read-only.
std::map<int64_t, int64_t> read_backup_gaps(const std::filesystem::path& archive);

}  // namespace plimber
