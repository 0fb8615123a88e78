/*
 * Flushes a file system, and hashes a file after advising the kernel to drop its cached pages.
 */
#include "plimber/engine/disk_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "plimber/common/file_handle.h"
#include "plimber/engine/file_error.h"

namespace plimber {

void flush_file_system(const std::filesystem::path& path) {
#ifdef __linux__
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A failed open or syncfs falls through to sync(), which is not limited to one file system.
  if (fd.get() >= 0 && ::syncfs(fd.get()) == 0) return;
#endif
  ::sync();
}

ContentHash hash_from_disk(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw file_error("Не удалось прочитать файл", path, errno);
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
#endif
  // The descriptor is newly opened, so hashing starts at offset 0.
  return hash_descriptor(fd.get(), path);
}

}  // namespace plimber
