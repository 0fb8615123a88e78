#include "plimber/engine/day_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plimber/common/paths.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"

namespace plimber {

namespace fs = std::filesystem;

void refuse_linked_folder(const fs::path& folder) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw Error("В архиве вместо папки стоит ссылка: " + printable_path(folder) +
                ". Импорт не пишет через ссылки: замените её обычной папкой.");
}

DayFolders::DayFolders(fs::path archive_root) : root_(std::move(archive_root)) {}

DayFolders::Folder& DayFolders::entry(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  std::unique_ptr<Folder>& slot = folders_[folder.native()];
  if (!slot) slot = std::make_unique<Folder>();
  return *slot;
}

void DayFolders::prepare(const fs::path& folder) { prepare_once(folder, true); }

void DayFolders::prepare_once(const fs::path& folder, bool clear) {
  // Outside the lock: threads preparing other folders do not wait for this one's mkdir. A
  // failure leaves the flag unset, so the next caller tries again.
  std::call_once(entry(folder).once, [&] {
    // The year and month before the day: a link among them is found before anything is made
    // through it.
    const fs::path parent = folder.parent_path();
    const auto below_root = relative_inside(parent, root_);
    if (below_root && !below_root->empty()) prepare_once(parent, false);
    // One this run created has nothing left by another.
    if (!make(folder) && clear) remove_partial_leftovers(folder);
  });
}

bool DayFolders::make(const fs::path& folder) {
  const auto created = [&] {
    std::lock_guard lock(mutex_);
    created_.push_back(folder);
    return true;
  };
  if (::mkdir(folder.c_str(), 0777) == 0) return created();
  int err = errno;
  if (err == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    make(folder.parent_path());
    if (::mkdir(folder.c_str(), 0777) == 0) return created();
    err = errno;
  }
  if (err == EEXIST) {
    // A file or a link may hold the name.
    refuse_linked_folder(folder);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) throw file_error("Не удалось создать папку", folder, errno);
    if (!S_ISDIR(st.st_mode)) throw file_error("Не удалось создать папку", folder, ENOTDIR);
    return false;
  }
  throw file_error("Не удалось создать папку", folder, err);
}

void DayFolders::remove_empty_created() {
  std::vector<fs::path> folders;
  {
    std::lock_guard lock(mutex_);
    folders = created_;
  }
  // Deepest first, so a folder emptied of its subfolders goes too; rmdir refuses one with
  // anything in it.
  std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  for (const fs::path& folder : folders) ::rmdir(folder.c_str());
}

}  // namespace plimber
