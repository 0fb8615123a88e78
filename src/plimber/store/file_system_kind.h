// Which kind of file system holds the store decides its journal: WAL needs shared memory that
// every process reading the store maps from the "-shm" file, which network and FUSE file systems
// do not share reliably between machines or do not support at all.
#pragma once

#include <filesystem>

namespace plimber {

enum class FileSystemKind {
  local,    // WAL journal, synchronous=NORMAL
  network,  // NFS, SMB/CIFS, FUSE and the like: the rollback journal
};

// The kind of the file system holding `path` (statfs on Linux, MNT_LOCAL on macOS). A path that
// cannot be examined counts as local.
FileSystemKind file_system_kind(const std::filesystem::path& path);

// The kind of a Linux file system by its statfs f_type magic number.
FileSystemKind file_system_kind_of_magic(unsigned long magic);

}  // namespace plimber
