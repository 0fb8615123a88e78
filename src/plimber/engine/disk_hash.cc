#include "plimber/engine/disk_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "plimber/common/file_handle.h"
#include "plimber/engine/file_error.h"

namespace plimber {

ContentHash hash_from_disk(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw file_error("Не удалось прочитать файл", path, errno);
  // Dirty pages are never dropped: written data must reach the disk before it can be read back.
  // A read-only descriptor may flush on Linux; where it may not (EBADF elsewhere) the data was
  // flushed by whoever wrote it.
  if (::fdatasync(fd.get()) != 0 && errno != EBADF && errno != EINVAL && errno != EROFS)
    throw file_error("Не удалось записать файл на диск", path, errno);
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
#endif
  return hash_descriptor(fd.get(), path);
}

}  // namespace plimber
