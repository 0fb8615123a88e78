/*
 * Ends a child in two steps; one that has already ended gets no signal.
 */
#include "plimber/runner/stop_process.h"

#include <signal.h>

namespace plimber {

void stop_process(ChildProcess& child) {
  if (child.poll()) return;
  child.signal(SIGTERM);
  if (child.wait_for(3.0)) return;
  child.signal(SIGKILL);
  child.wait();
}

}  // namespace plimber
