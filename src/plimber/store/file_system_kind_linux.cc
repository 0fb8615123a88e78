/*
 * Classifies a path's file system by the f_type number that statfs reports.
 */
#include "plimber/store/file_system_kind.h"

#include <sys/vfs.h>

namespace plimber {

FileSystemKind file_system_kind(const std::filesystem::path& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) return FileSystemKind::local;
  // The mask drops sign extension, so a value such as 0xFF534D42 still matches where f_type is
  // signed.
  return file_system_kind_of_magic(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul);
}

}  // namespace plimber
