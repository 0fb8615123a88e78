/*
 * Keeps a list of folders behind one mutex: adding drops duplicates by a linear search, and
 * reading hands out a copy made under the lock.
 */
#include "native/asset/chosen_folders.h"

#include <algorithm>

namespace sorvena {

void ChosenFolders::add(const std::filesystem::path& canonical) {
  if (canonical.empty() || !canonical.is_absolute()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(folders_.begin(), folders_.end(), canonical) == folders_.end()) folders_.push_back(canonical);
}

std::vector<std::filesystem::path> ChosenFolders::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_;
}

}  // namespace sorvena
