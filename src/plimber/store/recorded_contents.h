// The contents the journal knows, one row each (`imported_files`), as a backup or a repair walks
// them: read-only, nothing written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plimber {

struct RecordedContent {
  std::string fingerprint;
  std::string dest_path;    // absolute archive path as stored
  int64_t size = 0;         // of the archive copy
  std::string sha256;       // of the imported source content
  std::string source_path;
};

// Every content, by archive path; with `session`, only those the session imported. Empty without a
// journal. Throws StoreError.
std::vector<RecordedContent> read_recorded_contents(const std::filesystem::path& archive,
                                                    std::optional<int64_t> session = std::nullopt);

// The fingerprint recorded for a device's source key (imported_source_keys), or none.
std::optional<std::string> fingerprint_of_source_key(const std::filesystem::path& archive, const std::string& type,
                                                     const std::string& key);

}  // namespace plimber
