// `--backup PATH` (repeatable) on the import sub-commands: every new file of the run also goes
// into each backup archive (archive_backup.h).
//
// Before anything is copied, each backup must be there and take files, or the run ends with
// "Резервная копия недоступна: …" and status 1; each backup's writer lock is then held for the
// whole run. After the import (also one that failed or was stopped: what it imported is backed
// up), the files of the run's sessions go to every backup. A backup that fails does not undo the
// import: the files it lacks are named, the session records how many («без резервной копии: N»
// in the history), and the status is 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "plimber/store/archive_lock.h"

namespace plimber {

// Adds --backup to the command; the values land in `paths`.
void add_backup_option(CLI::App& command, std::vector<std::string>& paths);

class ImportBackups {
 public:
  // Checks every backup against `archive` (as given) and takes their locks. Throws Error.
  ImportBackups(const std::vector<std::string>& paths, const std::string& archive);

  // Notes the newest session of the archive; call before the import starts.
  void before_import();
  // Copies the files of the sessions the import made; the status the run ends with (0 or 1).
  int after_import();

  bool empty() const { return backups_.empty(); }

 private:
  std::filesystem::path archive_;
  std::vector<std::filesystem::path> backups_;
  std::vector<ArchiveWriterLock> locks_;
  int64_t last_session_ = 0;
};

// Runs `import` between before_import and after_import; a failure of the import goes on after its
// files are backed up. Returns the larger of the import's status and the backups'.
template <typename Import>
int import_with_backups(ImportBackups& backups, Import&& import) {
  if (backups.empty()) return import();
  backups.before_import();
  int status = 0;
  try {
    status = import();
  } catch (...) {
    backups.after_import();
    throw;
  }
  const int backed = backups.after_import();
  return status > backed ? status : backed;
}

}  // namespace plimber
