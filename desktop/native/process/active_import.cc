/*
 * Keeps at most one import registered in a single guarded slot. Registering and reading throw when
 * the lock is unusable; clearing ignores that, so it can serve as cleanup.
 */
#include "native/process/active_import.h"

#include <signal.h>

#include <stdexcept>

namespace sorvena {

namespace {

using Registration = Guarded<std::shared_ptr<ActiveImport>>;

Registration& active_import() {
  static Registration registration;
  return registration;
}

[[noreturn]] void unusable() { throw std::runtime_error("Не удалось получить состояние импорта."); }

}  // namespace

void register_active_import(const std::shared_ptr<ActiveImport>& record) {
  // Carries the refusal out of the callback, so the exception is thrown after the lock is
  // released.
  bool taken = false;
  if (!active_import().with([&](std::shared_ptr<ActiveImport>& slot) {
        if (slot) {
          taken = true;
          return;
        }
        slot = record;
      })) {
    unusable();
  }
  if (taken) throw std::runtime_error("Импорт уже запущен.");
}

void clear_active_import(const std::shared_ptr<ActiveImport>& record) {
  active_import().with([&](std::shared_ptr<ActiveImport>& slot) {
    // Compared by identity: if run A has ended and B is registered, a late clear for A leaves B in
    // place.
    if (slot == record) slot.reset();
  });
}

std::shared_ptr<ActiveImport> registered_import() {
  std::shared_ptr<ActiveImport> record;
  if (!active_import().with([&](std::shared_ptr<ActiveImport>& slot) { record = slot; })) unusable();
  return record;
}

bool import_registered() { return registered_import() != nullptr; }

void terminate_import_child(plimber::ChildProcess& child) {
  child.signal_group(SIGTERM);
  child.signal(SIGKILL);
}

}  // namespace sorvena
