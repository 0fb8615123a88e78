// Collision naming: a new file never overwrites different content. The planned name is used when
// it is free or already holds the same content; otherwise stem + "_1" + extension, "_2", ... the
// first that is free or holds the same content (the extension keeps its case).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace plimber {

struct Landing {
  std::filesystem::path path;
  bool same_content = false;  // an identical file is already there
};

// Names taken by files of the current batch that are not renamed into place yet, with the
// SHA-256 of what will land there.
using ClaimedNames = std::map<std::filesystem::path, std::string>;

// Content is compared by SHA-256 (sizes first, so a differing size never reads the file).
Landing choose_destination(const std::filesystem::path& planned, int64_t size, const std::string& sha256,
                           const ClaimedNames& claimed = {});

// The landing at exactly `candidate` when it is free or holds this content (a name claimed by the
// batch counts as holding what will land there); nothing when different content is there.
std::optional<Landing> landing_at(const std::filesystem::path& candidate, int64_t size, const std::string& sha256,
                                  const ClaimedNames& claimed = {});

// stem + "_" + n + extension, in the same folder. When that exceeds `name_max` bytes the stem is
// shortened, at a UTF-8 character boundary, until it fits.
std::filesystem::path numbered_name(const std::filesystem::path& path, int n, size_t name_max = 255);

// The name a source file gets in the archive: its own, with each control character (C0, DEL,
// C1) replaced by "_" and the bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) dropped, so no name in the archive breaks a line or shows itself reversed.
// A name that would become empty, or hidden where it was not, gets a leading "_".
std::string archive_file_name(const std::string& source_name);

// The longest file name the folder's file system takes (pathconf _PC_NAME_MAX), 255 if unknown.
size_t name_limit(const std::filesystem::path& folder);

}  // namespace plimber
