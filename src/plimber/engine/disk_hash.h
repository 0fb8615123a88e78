// SHA-256 of what a file holds on the disk, not of what the page cache remembers: the file's
// data is flushed (fdatasync), its cached pages dropped (posix_fadvise POSIX_FADV_DONTNEED, which
// drops clean pages only, hence the flush first) and then read. A copy damaged on the disk behind
// a cache that still holds the good bytes is caught. Thread-safe.
#pragma once

#include <filesystem>

#include "plimber/engine/content_hash.h"

namespace plimber {

// Throws Error (file_error) when the file cannot be opened or read.
ContentHash hash_from_disk(const std::filesystem::path& path);

}  // namespace plimber
