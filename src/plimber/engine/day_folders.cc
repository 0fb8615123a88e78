#include "plimber/engine/day_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"

namespace plimber {

namespace fs = std::filesystem;

void DayFolders::prepare(const fs::path& folder) {
  Folder* entry;
  {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Folder>& slot = folders_[folder.native()];
    if (!slot) slot = std::make_unique<Folder>();
    entry = slot.get();
  }
  // Outside the lock: threads preparing other folders do not wait for this one's mkdir. A
  // failure leaves the flag unset, so the next caller tries again.
  std::call_once(entry->once, [&] {
    // One this run created has nothing left by another.
    if (!make(folder)) remove_partial_leftovers(folder);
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
    // A file may hold the name.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) throw file_error("Не удалось создать папку", folder, errno);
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
