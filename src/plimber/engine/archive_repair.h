// Repair: every content the journal knows whose archive copy is missing (or of another size) or
// marked damaged by the archive check is taken back from another place, by fingerprint: a backup
// archive (through its journal, each candidate re-hashed) or any folder (walked, and only files of
// a wanted size hashed). The good copy is written with an import's care (temporary name, read back
// from the disk and compared, flushed, renamed) to the path the journal names; a damaged copy is
// moved to ".plimber/damaged/" first, never deleted. One file at a time, each durable before the
// next: a killed repair leaves at most a temporary file, and a second run finishes the work.
// A JPEG made from a HEIC on import is taken only from a backup, whose journal row vouches for it.
// The caller holds the archive's writer lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plimber/common/summary.h"

namespace plimber {

struct RepairReport {
  int64_t wanted = 0;
  std::vector<std::string> restored;   // archive paths, relative
  std::vector<std::string> not_found;  // archive paths, relative, still missing or damaged
};

// `archive` and `from` as given. Throws Error when either folder is missing or `from` is the
// archive or lies inside it; StoreError for the journal.
RepairReport repair_archive(const std::filesystem::path& archive, const std::filesystem::path& from,
                            const ProgressCallback& progress = {});

}  // namespace plimber
