// The folders the user chose for the archive or a backup, in canonical form: the archive
// commands take each one they accept, and the folder dialog each folder picked in it. The asset
// protocol admits what lies below them by the same rule as below the home folder, so an archive
// on an external drive shows its photos. Kept for this run of the program only.
// Thread-safe: the commands add on the main thread, the asset server reads on its own.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace sorvena {

class ChosenFolders {
 public:
  // `canonical` must be absolute and canonical; a folder already known is not added twice.
  void add(const std::filesystem::path& canonical);
  std::vector<std::filesystem::path> list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace sorvena
