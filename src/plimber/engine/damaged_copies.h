// A damaged archive copy is never deleted: before its good copy takes its place it is moved to
// ".plimber/damaged/" under the same relative path (a numbered name when that is taken), where
// the archive listing and check never look. The caller holds the archive's writer lock.
#pragma once

#include <filesystem>

namespace plimber {

// Moves `file` (inside `archive_root`) aside and flushes both folders; returns where it went.
// Throws Error naming the file.
std::filesystem::path set_aside_damaged(const std::filesystem::path& archive_root, const std::filesystem::path& file);

}  // namespace plimber
