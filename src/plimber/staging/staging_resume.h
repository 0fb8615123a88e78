// Choosing the staging folder of a device run: a folder left behind by an earlier run of the same
// staging root and archive is continued when it still holds downloaded content; otherwise a new
// time-stamped folder is used. Folders without content are never resumed and never removed here.
// Reads the file system only (plus creating the chosen folder). Thread-safe.
#pragma once

#include <filesystem>
#include <optional>

#include "plimber/common/host.h"
#include "plimber/staging/staging_layout.h"

namespace plimber {

// True when the subtree holds, at any depth, a regular file that is not a skip manifest. A folder
// that cannot be read counts as false.
bool folder_has_files(const std::filesystem::path& folder);

// True when the folder has any entry at all (an unreadable folder: false).
bool folder_has_entries(const std::filesystem::path& folder);

// Of the folders directly inside root / archive key that pass folder_has_files, the one whose
// directory entry changed last (on equal times the first in listing order); absent when none.
std::optional<std::filesystem::path> resume_folder(const Host& host, StagingRoot root,
                                                   const std::filesystem::path& archive);
inline std::optional<std::filesystem::path> resume_staging_folder(const Host& host,
                                                                  const std::filesystem::path& archive) {
  return resume_folder(host, StagingRoot::iphone, archive);
}
inline std::optional<std::filesystem::path> resume_android_staging_folder(
    const Host& host, const std::filesystem::path& archive) {
  return resume_folder(host, StagingRoot::android, archive);
}

// Removes the folders directly inside root / archive key that hold no downloaded file (only a
// skip manifest, or nothing): what runs that were killed or failed early left behind. They are
// never resumed, so they would only pile up in the temporary directory.
void remove_folders_without_downloads(const Host& host, StagingRoot root, const std::filesystem::path& archive);

// The resume choice, else a new folder; created with its parents (an existing one is fine).
// Throws Error when it cannot be created.
std::filesystem::path prepare_staging_folder(const Host& host, StagingRoot root,
                                             const std::filesystem::path& archive);

}  // namespace plimber
