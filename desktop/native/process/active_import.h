// The process-wide registration of the one running import. Its lock is held only for checking,
// setting, reading and clearing, never while a process is started, waited for or signalled, and
// never together with a run's child lock.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "native/process/guarded.h"

namespace sorvena {

struct ChildState {
  pid_t pid = -1;
  bool collected = false;  // the exit has been collected: the pid may belong to someone else now
  int wait_status = 0;
};

// One running backend, shared by the registration, the import worker and the stop threads.
struct ActiveImport {
  Guarded<ChildState> child;
  std::atomic<bool> stopped{false};
};

// Puts the record in. Throws std::runtime_error "Импорт уже запущен." when one is there, or
// "Не удалось получить состояние импорта." when the lock is unusable.
void register_active_import(const std::shared_ptr<ActiveImport>& record);

// Empties the registration if it holds this very record. Never fails.
void clear_active_import(const std::shared_ptr<ActiveImport>& record);

// Whether a run is registered; throws "Не удалось получить состояние импорта." like the above.
bool import_registered();

// The registered record or null; throws like the above.
std::shared_ptr<ActiveImport> registered_import();

// The argument vector of the system program "kill" that sends SIGTERM to the group led by pid.
std::vector<std::string> group_terminate_command(pid_t pid);

// SIGTERM to the child's whole process group through the system program "kill", then SIGKILL
// to the child. Call with the child lock held and the exit not yet collected.
void terminate_import_child(const ChildState& child);

}  // namespace sorvena
