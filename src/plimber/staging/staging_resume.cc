/*
 * Chooses, creates and clears the staging folders of one root and archive. folder_has_files is the
 * test behind both choices: resume_folder considers folders that pass it and takes the last
 * changed, while remove_folders_without_downloads deletes those that do not.
 * prepare_staging_folder takes the resume choice or a new path and makes sure the folder exists.
 */
#include "plimber/staging/staging_resume.h"

#include <fmt/core.h>

#include <cerrno>
#include <vector>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace fs = std::filesystem;

bool folder_has_files(const fs::path& folder) {
  std::error_code ec;
  // A locked subfolder is skipped instead of ending the walk, so files elsewhere in the tree are
  // still found.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && !is_skip_manifest_name(it->path().filename().string())) return true;
  }
  return false;
}

bool folder_has_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

std::optional<fs::path> resume_folder(const Host& host, StagingRoot root, const fs::path& archive) {
  const fs::path key_folder = staging_root(host, root) / archive_key(archive);
  std::error_code ec;
  fs::directory_iterator it(key_folder, ec);
  // A key folder that does not exist yet, as before the first run for an archive, ends here with
  // nothing to resume.
  if (ec) return std::nullopt;
  std::optional<fs::path> best;
  fs::file_time_type best_time;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // Only real folders: a link could point anywhere, and removing it would not remove content.
    if (!it->is_directory(entry_ec) || it->is_symlink(entry_ec)) continue;
    if (!folder_has_files(it->path())) continue;
    // This is the time of the folder itself. It moves when a direct child is added, removed or
    // renamed, not when a file deeper down is written.
    auto time = fs::last_write_time(it->path(), entry_ec);
    if (entry_ec) continue;
    // The strict comparison keeps the first folder found when times are equal.
    if (!best || time > best_time) {
      best = it->path();
      best_time = time;
    }
  }
  return best;
}

void remove_folders_without_downloads(const Host& host, StagingRoot root, const fs::path& archive) {
  const fs::path key_folder = staging_root(host, root) / archive_key(archive);
  std::error_code ec;
  // Collected first and removed after the loop, because changing a directory while iterating over
  // it leaves open which entries the iterator still shows.
  std::vector<fs::path> empty;
  for (fs::directory_iterator it(key_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec) && !folder_has_files(it->path()))
      empty.push_back(it->path());
  }
  // A folder that cannot be removed is passed over and the next one is still tried.
  for (const fs::path& folder : empty) fs::remove_all(folder, ec);
}

fs::path prepare_staging_folder(const Host& host, StagingRoot root, const fs::path& archive) {
  // value_or evaluates its argument even when a folder is resumed; new_staging_folder computes a
  // path and creates nothing.
  fs::path folder = resume_folder(host, root, archive).value_or(new_staging_folder(host, root, archive));
  std::error_code ec;
  fs::create_directories(folder, ec);
  // With no error code but no directory at the path either, there is no system error to quote, so
  // ENOTDIR supplies the text.
  if (ec || !fs::is_directory(folder))
    throw Error(fmt::format("Не удалось создать временную папку {}: {}", path_text(folder),
                            ec ? os_error_text(ec.value()) : os_error_text(ENOTDIR)));
  return folder;
}

}  // namespace plimber
