/*
 * Renames a damaged copy to a free name, then flushes the folder it entered and the one it left.
 */
#include "plimber/engine/damaged_copies.h"

#include <cerrno>
#include <cstdio>

#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"

namespace plimber {

namespace fs = std::filesystem;

fs::path set_aside_damaged(const fs::path& archive_root, const fs::path& file) {
  const std::optional<fs::path> relative = relative_inside(file, archive_root);
  // Without a relative path only the file name is kept.
  const fs::path kept = archive_root / ".plimber" / "damaged" / (relative ? *relative : file.filename());
  create_folders(kept.parent_path());
  fs::path target = kept;
  // rename would replace an existing file, so a free name is found first; each number goes on the
  // original name, not on the previous try.
  for (int n = 1; entry_exists(target); ++n) target = numbered_name(kept, n);
  if (std::rename(file.c_str(), target.c_str()) != 0)
    throw file_error("Не удалось отложить повреждённую копию", file, errno);
  flush_folder(target.parent_path());
  flush_folder(file.parent_path());
  return target;
}

}  // namespace plimber
