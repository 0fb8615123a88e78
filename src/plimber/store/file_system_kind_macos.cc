/*
 * Classifies a path's file system by the MNT_LOCAL flag that statfs reports, without a table of
 * magic numbers.
 */
#include "plimber/store/file_system_kind.h"

#include <sys/mount.h>

namespace plimber {

FileSystemKind file_system_kind(const std::filesystem::path& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) return FileSystemKind::local;
  return (info.f_flags & MNT_LOCAL) ? FileSystemKind::local : FileSystemKind::network;
}

}  // namespace plimber
