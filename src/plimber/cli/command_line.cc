#include "plimber/cli/command_line.h"

namespace plimber {

int run_backend(int, char**) { return 0; }

}  // namespace plimber
