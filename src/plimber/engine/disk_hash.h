// SHA-256 of what a file holds on the disk, not of what the page cache remembers: its cached pages
// are dropped (posix_fadvise POSIX_FADV_DONTNEED) and it is read again, so a copy damaged on the
// disk behind a cache that still holds the good bytes is caught. Dirty pages are never dropped:
// the data must be on the disk first (flush_file_system once for many files, or a flush of the
// file itself). Thread-safe.
#pragma once

#include <filesystem>

#include "plimber/engine/content_hash.h"

namespace plimber {

// Writes out every dirty page of the file system holding `path` (syncfs; sync where there is
// none): one flush for all the files read afterwards, instead of a device flush per file.
void flush_file_system(const std::filesystem::path& path);

// Throws Error (file_error) when the file cannot be opened or read.
ContentHash hash_from_disk(const std::filesystem::path& path);

}  // namespace plimber
