/*
 * Resolves the archive path and takes the writer lock on it, refusing a folder that doesn't exist.
 */
#include "plimber/cli/archive_writer.h"

#include <filesystem>
#include <system_error>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"

namespace plimber {

ArchiveWriterLock lock_existing_archive(const std::string& archive, std::string_view activity) {
  const std::filesystem::path root = resolve_archive_path(archive);
  std::error_code ec;
  // The error_code form doesn't throw: a failed query also counts as a missing folder.
  if (!std::filesystem::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));
  return ArchiveWriterLock::acquire(root, activity);
}

}  // namespace plimber
