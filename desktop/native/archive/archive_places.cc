/*
 * Builds the list of folders an archive may lie in and checks each requested archive against it.
 * Bases and requests both go through canonical_for_scope, so they are compared in one form.
 * admit_argument turns down a blank argument and passes the rest to admit, which throws or records
 * the folder in the shared ChosenFolders, where later calls find it as one more allowed place.
 */
#include "native/archive/archive_places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "native/archive/archive_root.h"
#include "native/asset/file_scope.h"
#include "native/bridge/arguments.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

bool at_or_below(const fs::path& path, const fs::path& base) { return path == base || is_below(path, base); }

// The password database decides. USER counts only when that has no name for this process, and the
// result is empty when both fail.
std::string user_name() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name)
    return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace

ArchivePlaces::ArchivePlaces(std::vector<fs::path> bases, std::shared_ptr<ChosenFolders> chosen)
    : chosen_(std::move(chosen)) {
  for (const auto& base : bases) {
    if (auto canonical = canonical_for_scope(base)) bases_.push_back(*canonical);
  }
}

ArchivePlaces ArchivePlaces::for_this_user(std::shared_ptr<ChosenFolders> chosen) {
  std::vector<fs::path> bases;
  if (auto home = canonical_home()) bases.push_back(*home);
  // A user name with a slash or a dot name would point elsewhere: only the plain ones count.
  const std::string user = user_name();
  // An empty name would leave "/media/", the drives of all users, and ".." would turn the base
  // into "/".
  if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
    bases.push_back(fs::path("/media") / user);
    bases.push_back(fs::path("/run/media") / user);
  }
  bases.push_back("/mnt");
  return ArchivePlaces(std::move(bases), std::move(chosen));
}

fs::path ArchivePlaces::admit(const std::string& command, const std::string& archive_path) const {
  auto canonical = canonical_for_scope(archive_path);
  bool allowed = false;
  if (canonical) {
    for (const auto& base : bases_) allowed = allowed || at_or_below(*canonical, base);
    for (const auto& folder : chosen_->list()) allowed = allowed || at_or_below(*canonical, folder);
  }
  if (!allowed) {
    std::vector<std::string> places;
    for (const auto& base : bases_) places.push_back(base.string());
    throw ArgumentError(fmt::format(
        "Команда {}: архив может находиться только в папках {} или в папке, выбранной в окне выбора папки: {}",
        command, fmt::join(places, ", "), plimber::printable_text(archive_path)));
  }
  // Reached only when allowed is true, which needs a canonical path, so the dereference holds.
  chosen_->add(*canonical);
  return *canonical;
}

std::string ArchivePlaces::admit_argument(const Arguments& args, const std::string& key,
                                          const std::string& missing) const {
  if (args.text(key).find_first_not_of(" \t\n") == std::string::npos)
    throw ArgumentError("Команда " + args.command() + ": не выбрана " + missing);
  std::string path = args.path(key);
  // Called for the check and the entry in the chosen folders; the canonical result is dropped.
  admit(args.command(), path);
  return path;
}

}  // namespace sorvena
