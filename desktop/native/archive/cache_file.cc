/*
 * Puts finished files into the picture cache by syncing them first and renaming them second, so a
 * cache name never stands for unfinished bytes.
 */
#include "native/archive/cache_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "plimber/common/file_handle.h"

namespace sorvena {

bool write_cache_file(const std::filesystem::path& target, const void* data, size_t size) {
  // The same folder keeps the rename within one file system. mkostemp overwrites the six X
  // characters in place.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = plimber::write_all(fd, data, size) && ::fsync(fd) == 0;
  // Closes even after a failed write, so the descriptor does not leak.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool move_into_cache(const std::filesystem::path& finished, const std::filesystem::path& target) {
  const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool on_disk = ::fsync(fd) == 0;
  ::close(fd);
  return on_disk && ::rename(finished.c_str(), target.c_str()) == 0;
}

}  // namespace sorvena
