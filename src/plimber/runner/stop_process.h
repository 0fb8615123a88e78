// Stopping a child the runner started. Runs on the caller's thread and blocks until the child
// has ended.
#pragma once

#include "plimber/runner/child_process.h"

namespace plimber {

// Asks the child to end (SIGTERM), gives it 3 s, then kills it (SIGKILL) and waits without limit.
// POSIX children then report -15 or -9.
void stop_process(ChildProcess& child);

}  // namespace plimber
