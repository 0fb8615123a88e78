// The rules for our helper tools under the project root (bin/<Tool>, built from tools/<source>):
// whether the backend runs from a packaged application, whether it may build a helper, and
// whether an existing executable is current. The build itself belongs to each helper's owner.
// Reads the file system and the host's environment only. Thread-safe.
#pragma once

#include <filesystem>

#include "plimber/common/host.h"

namespace plimber {

// Packaged: some component of the project root ends in ".app".
bool runs_packaged(const Host& host);

// PLIMBER_ALLOW_HELPER_BUILD is exactly "1", or the backend does not run packaged.
bool helper_build_allowed(const Host& host);

// False when the executable does not exist; true when it exists and building is not allowed;
// otherwise true only when the source exists and the executable is at least as new as it.
bool native_helper_is_current(const Host& host, const std::filesystem::path& program,
                              const std::filesystem::path& source);

}  // namespace plimber
