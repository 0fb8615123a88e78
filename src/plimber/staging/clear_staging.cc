/*
 * Deletes the three staging folders of one archive, located by its resolved path and the key made
 * from it; the .plimber folder itself stays.
 */
#include "plimber/staging/clear_staging.h"

#include "plimber/common/paths.h"
#include "plimber/staging/staging_layout.h"

namespace plimber {

fs::path clear_staging(const Host& host, const fs::path& archive) {
  const fs::path archive_root = resolve_archive_path(archive);
  const fs::path store_folder = archive_root / ".plimber";
  const std::string key = archive_key(archive_root);
  for (const fs::path& folder : {old_iphone_staging_root(archive_root), iphone_staging_root(host) / key,
                                 android_staging_root(host) / key}) {
    // A failure on one folder does not stop the next.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return store_folder;
}

}  // namespace plimber
