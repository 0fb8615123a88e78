// Where the archive commands accept an archive folder: at or below the home folder,
// /media/<user>, /run/media/<user> (where desktops mount external drives), /mnt, or a folder the
// user chose (ChosenFolders). Decided on the canonical path, so a link cannot lead elsewhere.
// Every folder accepted is added to the chosen folders, so the asset protocol shows its photos.
// Safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "native/asset/chosen_folders.h"

namespace sorvena {

class Arguments;

class ArchivePlaces {
 public:
  // bases: the folders below which an archive may lie (canonicalised here). chosen: not null.
  ArchivePlaces(std::vector<std::filesystem::path> bases, std::shared_ptr<ChosenFolders> chosen);

  // The home folder (HOME), /media/<user>, /run/media/<user> and /mnt, <user> being this
  // process's user name.
  static ArchivePlaces for_this_user(std::shared_ptr<ChosenFolders> chosen);

  // The canonical archive folder (resolved as far as it exists), now one of the chosen folders.
  // `archive_path` must be absolute. Throws ArgumentError naming the command, with the Russian
  // refusal, for a folder anywhere else.
  std::filesystem::path admit(const std::string& command, const std::string& archive_path) const;

  // A command's folder argument `key`, as admit() takes it: never empty (the backend would take
  // the working folder for it; ArgumentError "Команда …: не выбрана <missing>"), absolute, in an
  // archive place. Returns the path as given.
  std::string admit_argument(const Arguments& args, const std::string& key, const std::string& missing) const;

 private:
  std::vector<std::filesystem::path> bases_;
  std::shared_ptr<ChosenFolders> chosen_;
};

}  // namespace sorvena
