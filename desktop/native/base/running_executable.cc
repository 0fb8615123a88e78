/*
 * Resolves the process's exe link under /proc and strips the mark the kernel adds once the file is
 * unlinked.
 */
#include "native/base/running_executable.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "plimber/common/text.h"

namespace sorvena {

std::string running_executable_path(pid_t pid) {
  std::string link = pid > 0 ? "/proc/" + std::to_string(pid) + "/exe" : "/proc/self/exe";
  std::error_code ec;
  std::string path = std::filesystem::read_symlink(link, ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  // The strict comparison leaves a link text that is nothing but the mark unchanged.
  if (path.size() > kDeleted.size() && plimber::ends_with(path, kDeleted))
    path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace sorvena
