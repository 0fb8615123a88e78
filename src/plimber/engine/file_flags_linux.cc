/*
 * Does nothing, so callers can copy flags without checking the platform.
 */
#include "plimber/engine/file_flags.h"

namespace plimber {

void copy_file_flags(const std::filesystem::path&, const struct stat&) {}

}  // namespace plimber
