#include "plimber/store/file_system_kind.h"

namespace plimber {

// Windows archives keep the rollback journal's defaults of a local disk.
FileSystemKind file_system_kind(const std::filesystem::path&) { return FileSystemKind::local; }

}  // namespace plimber
