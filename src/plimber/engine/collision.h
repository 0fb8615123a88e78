// Collision naming: a new file never overwrites different content. The planned name is used when
// it is free or already holds the same content; otherwise stem + "_1" + extension, "_2", ... the
// first that is free or holds the same content (the extension keeps its case).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace plimber {

struct Landing {
  std::filesystem::path path;
  bool same_content = false;  // an identical file is already there
};

// Content is compared by SHA-256 (sizes first, so a differing size never reads the file).
Landing choose_destination(const std::filesystem::path& planned, int64_t size, const std::string& sha256);

// stem + "_" + n + extension, in the same folder.
std::filesystem::path numbered_name(const std::filesystem::path& path, int n);

}  // namespace plimber
