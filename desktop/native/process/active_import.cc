#include "native/process/active_import.h"

#include <signal.h>

#include <stdexcept>
#include <string>

#include "native/process/child_process.h"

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
    if (slot == record) slot.reset();
  });
}

std::shared_ptr<ActiveImport> registered_import() {
  std::shared_ptr<ActiveImport> record;
  if (!active_import().with([&](std::shared_ptr<ActiveImport>& slot) { record = slot; })) unusable();
  return record;
}

bool import_registered() { return registered_import() != nullptr; }

std::vector<std::string> group_terminate_command(pid_t pid) {
  std::string group = "-" + std::to_string(pid);
#if defined(__APPLE__)
  return {"kill", "-TERM", group};
#else
  // "--" keeps the negative group id from being read as an option: procps-ng 4.0.2 kill turns
  // "kill -TERM -<pid>" into kill(-1, SIGTERM), which signals every process we may signal.
  return {"kill", "-TERM", "--", group};
#endif
}

void terminate_import_child(const ChildState& child) {
  if (child.pid <= 1) return;  // "-1" and "-0" would reach far more than one backend
  ChildSpec launch;
  launch.program = "kill";
  launch.argv = group_terminate_command(child.pid);
  launch.out = ChildOutput::null;
  launch.err = ChildOutput::null;
  launch.new_process_group = false;
  try {
    StartedChild killer = start_child(launch);
    collect_child(killer.pid);
  } catch (const std::exception&) {
    // Best effort: the forced kill below still ends the backend.
  }
  ::kill(child.pid, SIGKILL);
}

}  // namespace sorvena
