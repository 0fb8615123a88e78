/*
 * Collects media files by recursive directory reading, then sorts the finished list once, so the
 * result does not depend on the order in which the file system returns entries. The recursion
 * appends to one shared vector, and an error thrown at any depth abandons the whole listing.
 */
#include "plimber/engine/archive_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "plimber/common/file_handle.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/source_walk.h"
#include "plimber/media/media_file.h"

namespace plimber {

namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

void walk(const std::string& folder, bool is_root, std::vector<std::string>& out) {
  std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
  if (!dir) {
    // A folder below the root that the user may not open (a card's .Trashes) holds nothing of ours.
    if (!is_root && errno == EACCES) return;
    throw file_error("Не удалось прочитать папку архива", folder, errno);
  }
  std::vector<std::string> folders;
  for (;;) {
    // A null from readdir means either the end or a failure, and only errno tells them apart, so a
    // value left by an earlier call must be cleared.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) throw file_error("Не удалось прочитать папку архива", folder, errno);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == ".plimber") continue;
    const std::string path = folder + "/" + name;
    // The listing's own type where the file system gives one: no stat per entry.
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;  // gone since it was listed
        throw file_error("Не удалось прочитать свойства файла", path, errno);
      }
      // A symbolic link stays DT_UNKNOWN here and falls out at the DT_REG test below.
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folders.push_back(path);
      continue;
    }
    if (type != DT_REG || is_partial_name(name)) continue;
    if (classify_file(name)) out.push_back(path);
  }
  // Closed before descending, so one directory is open at a time however deep the tree goes.
  dir.reset();
  for (const std::string& sub : folders) walk(sub, false, out);
}

}  // namespace

std::vector<std::string> list_archive_media(const std::filesystem::path& archive_root) {
  std::vector<std::string> files;
  walk(archive_root.native(), true, files);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return path_order_less(a, b); });
  return files;
}

}  // namespace plimber
