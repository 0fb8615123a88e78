// The archive folders one import puts files into, each prepared once per run by whichever thread
// needs it first (a copy worker ahead of the loop, or the loop itself):
//   - a folder that exists is cleared of the temporary files a killed run left in it;
//   - a missing one is created, with its missing parents. Created folders are remembered, so a
//     run that ends early can remove the ones it left empty.
// Every folder below the archive folder (year, month, day) must be a real folder: a symbolic link
// in its place is refused, naming it, so an import never writes through a link to somewhere
// else. Each is looked at once per run, with one mkdir where it is new.
// Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plimber {

// Throws Error naming `folder` when a symbolic link stands in its place.
void refuse_linked_folder(const std::filesystem::path& folder);

class DayFolders {
 public:
  // `archive_root`: the archive folder, resolved; the folders below it are checked.
  explicit DayFolders(std::filesystem::path archive_root);

  // Throws Error naming the folder when it cannot be created (a file holding its name or one of
  // its parents' included) or when it or a parent below the archive folder is a link.
  void prepare(const std::filesystem::path& folder);

  // Removes the folders this run created that are empty now, deepest first; best effort.
  void remove_empty_created();

 private:
  struct Folder {
    std::once_flag once;
  };

  Folder& entry(const std::filesystem::path& folder);
  // Prepares `folder` once; `clear` removes a killed run's leftovers from one that existed.
  void prepare_once(const std::filesystem::path& folder, bool clear);
  // Makes sure the folder exists; true when this call created it. Throws Error.
  bool make(const std::filesystem::path& folder);

  const std::filesystem::path root_;
  std::mutex mutex_;  // guards the two containers, never held across a system call
  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
  std::vector<std::filesystem::path> created_;
};

}  // namespace plimber
