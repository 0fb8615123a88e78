// The process-wide registration of the one running import. Its lock is held only for checking,
// setting, reading and clearing, never while a process is started, waited for or signalled, and
// never together with a run's child lock.
#pragma once

#include <atomic>
#include <memory>

#include "native/process/guarded.h"
#include "plimber/runner/child_process.h"

namespace sorvena {

// One running backend, shared by the registration, the import worker and the stop threads. The
// child is collected only under its lock, so a stop that holds the lock never signals a process
// id that may belong to someone else by then.
struct ActiveImport {
  explicit ActiveImport(std::unique_ptr<plimber::ChildProcess> started) : child(std::move(started)) {}
  Guarded<std::unique_ptr<plimber::ChildProcess>> child;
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

// SIGTERM to the backend's whole process group (the backend and the helpers it started), then
// SIGKILL to the backend at once; failures are ignored. Call with the child lock held. A child
// whose exit has been collected is left alone.
void terminate_import_child(plimber::ChildProcess& child);

}  // namespace sorvena
