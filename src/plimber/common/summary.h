// The six counters of an import, in their fixed order, the count of new files without a capture
// date, and the two optional hooks that every
// long backend operation takes: a progress callback (one line of text) and a stop check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plimber {

struct ImportSummary {
  int64_t total_seen = 0;
  int64_t media_found = 0;
  int64_t ignored = 0;
  int64_t new_files = 0;
  int64_t duplicates = 0;
  int64_t imported = 0;
  // New files no metadata, sidecar or name dated: placed by their modification time.
  int64_t undated = 0;

  bool operator==(const ImportSummary&) const = default;
};

using ProgressCallback = std::function<void(const std::string& line)>;
using StopCheck = std::function<bool()>;

}  // namespace plimber
