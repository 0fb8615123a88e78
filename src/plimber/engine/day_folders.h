// The archive folders one import puts files into, each prepared once per run by whichever thread
// needs it first (a copy worker ahead of the loop, or the loop itself):
//   - a folder that exists is cleared of the temporary files a killed run left in it;
//   - a missing one is created, with its missing parents. Created folders are remembered, so a
//     run that ends early can remove the ones it left empty.
// A folder is looked at with one mkdir where it is new, instead of a stat of every component.
// Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plimber {

class DayFolders {
 public:
  // Throws Error naming the folder when it cannot be created (a file holding its name or one of
  // its parents' included).
  void prepare(const std::filesystem::path& folder);

  // Removes the folders this run created that are empty now, deepest first; best effort.
  void remove_empty_created();

 private:
  struct Folder {
    std::once_flag once;
  };

  // Makes sure the folder exists; true when this call created it. Throws Error.
  bool make(const std::filesystem::path& folder);

  std::mutex mutex_;  // guards the two containers, never held across a system call
  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
  std::vector<std::filesystem::path> created_;
};

}  // namespace plimber
