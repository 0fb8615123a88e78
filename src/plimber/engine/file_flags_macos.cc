/*
 * Replaces the target's flags with the original's st_flags in one chflags call.
 */
#include <unistd.h>

#include "plimber/engine/file_flags.h"

namespace plimber {

void copy_file_flags(const std::filesystem::path& to, const struct stat& from) {
  ::chflags(to.c_str(), from.st_flags);
}

}  // namespace plimber
