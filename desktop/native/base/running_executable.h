// Where the running program's executable lies. After an update has renamed a new file over it,
// the kernel still names the old, now unlinked file (its link text ends in " (deleted)"); the
// path without that mark is where the new version is, which is what a restart must start and
// an update must replace. Safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace sorvena {

// The executable's path of process pid (0: this process), or empty when it cannot be read.
std::string running_executable_path(pid_t pid = 0);

}  // namespace sorvena
