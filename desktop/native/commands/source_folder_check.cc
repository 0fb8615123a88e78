/*
 * Decides whether a folder may be an import source, going from the text of the path to the file
 * system and last to the archive. The first check that fails supplies the sentence returned, so
 * the later ones can rely on a non-empty absolute path to a readable folder.
 */
#include "native/commands/source_folder_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "native/archive/archive_root.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

std::string access_failure(int error, const std::string& shown) {
  // ENOTDIR counts as not found: in photo.jpg/2019 the parent is a file, so nothing can exist
  // under it.
  if (error == ENOENT || error == ENOTDIR) return "Папка не найдена: " + shown;
  if (error == EACCES || error == EPERM) return "Нет доступа к папке: " + shown;
  return "Не удалось открыть папку: " + shown + " (" + plimber::os_error_text(error) + ")";
}

// Whether the source folder, or a folder above it, is the archive folder itself.
bool inside_archive(const fs::path& source, const fs::path& archive, const struct stat& archive_info) {
  if (source == archive || is_below(source, archive)) return true;
  // Climbs from the source to the root, comparing device and inode at each level; a level that
  // cannot be examined is passed over. The root is its own parent, which ends the loop.
  for (fs::path folder = source;; folder = folder.parent_path()) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0 && info.st_dev == archive_info.st_dev &&
        info.st_ino == archive_info.st_ino)
      return true;
    if (folder == folder.parent_path()) return false;
  }
}

}  // namespace

std::optional<std::string> check_source_folder(const std::string& source, const std::string& archive) {
  const std::string shown = plimber::printable_text(source);
  if (plimber::trim(source).empty()) return "Не выбрана папка источника.";
  if (source.front() != '/') return "Укажите полный путь к папке, от корня «/»: " + shown;

  struct stat info;
  if (::stat(source.c_str(), &info) != 0) return access_failure(errno, shown);
  if (!S_ISDIR(info.st_mode)) return "Это не папка: " + shown;
  // stat needs no read permission on the folder itself, so a folder that cannot be listed shows
  // only when it is opened.
  DIR* listing = ::opendir(source.c_str());
  if (!listing) return access_failure(errno, shown);
  ::closedir(listing);

  struct stat archive_info;
  auto archive_root = canonical_or_none(archive);
  auto source_root = canonical_or_none(source);
  if (archive_root && source_root && ::stat(archive_root->c_str(), &archive_info) == 0 &&
      inside_archive(*source_root, *archive_root, archive_info))
    return "Папка источника находится внутри архива: " + shown;
  return std::nullopt;
}

}  // namespace sorvena
