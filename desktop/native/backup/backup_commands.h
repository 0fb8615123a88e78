// The commands of the second copy, registered with the dispatcher: check_backup_folder,
// update_backup, repair_archive, load_receipt. A backup folder must lie where archives may
// (ArchivePlaces), which makes it a chosen folder too: its photos can be shown. The operations
// come in a record so tests can put stand-ins in their place.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "native/archive/archive_places.h"
#include "native/backup/backup_runs.h"
#include "native/bridge/command_table.h"
#include "native/process/import_control.h"

namespace sorvena {

struct BackupOperations {
  std::function<Json(const std::string& archive_path, const std::string& backup_path,
                     const std::function<void(const BackupProgress&)>& on_progress)>
      update_backup;
  std::function<Json(const std::string& archive_path, const std::string& from_path)> repair_archive;
  std::function<std::string(const std::string& archive_path, int64_t session_id)> load_receipt;
};

BackupOperations real_backup_operations();

// Null when the folder can take a backup, else the Russian sentence ("Резервная копия
// недоступна: …. Подключите диск или выключите резервную копию в настройках.").
std::optional<std::string> check_backup_folder(const std::string& path);

// events: update_backup's "backup-progress" {"done", "total", "line"} (any thread).
void register_backup_commands(CommandTable& table, BackupOperations operations, EventSink events,
                              ArchivePlaces places);

}  // namespace sorvena
