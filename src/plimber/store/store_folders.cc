/*
 * Walks a path from its root down and creates each missing level, so that the error text can name
 * the very part that failed.
 */
#include <fmt/core.h>

#include <system_error>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/store/store_files.h"

namespace plimber {

namespace fs = std::filesystem;

std::optional<std::string> make_folders(const fs::path& folder) {
  fs::path so_far;
  for (const fs::path& part : folder) {
    so_far /= part;
    if (part.empty()) continue;  // a trailing separator
    std::error_code ec;
    const fs::file_status st = fs::status(so_far, ec);
    if (fs::is_directory(st)) continue;
    if (fs::exists(st)) return fmt::format("на месте папки {} находится файл", printable_path(so_far));
    // A part that does not exist is the normal case and goes on to be created.
    if (ec && ec != std::errc::no_such_file_or_directory)
      return fmt::format("папка {} недоступна: {}", printable_path(so_far), os_error_text(ec.value()));
    // A false result without an error means the folder was already there, which counts as success.
    if (!fs::create_directory(so_far, ec) && ec) {
      if (fs::is_directory(so_far)) continue;  // made by someone else meanwhile
      return fmt::format("не удалось создать папку {}: {}", printable_path(so_far), os_error_text(ec.value()));
    }
  }
  return std::nullopt;
}

}  // namespace plimber
