/*
 * Answers for POSIX systems: hiding does nothing, statvfs gives the read-only flag, and the path's
 * bytes pass unchanged.
 */
#include "plimber/store/store_files.h"

#include <sys/statvfs.h>

namespace plimber {

void hide_store_folder(const std::filesystem::path&) {}

bool on_read_only_file_system(const std::filesystem::path& path) {
  struct statvfs st;
  return ::statvfs(path.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
}

std::string sqlite_file_name(const std::filesystem::path& file) { return file.native(); }

}  // namespace plimber
