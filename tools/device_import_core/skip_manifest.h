// The skip manifest the backend hands over with --skip-manifest: the source keys of device files
// already imported into the archive, one per line ("/" + lower-case staging path + "|" + size),
// each also present with size 0 for phones that do not report sizes. LF or CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

namespace device_import {

class SkipManifest {
 public:
  SkipManifest() = default;
  // Reads the file; a missing or unreadable file is an empty manifest (everything is downloaded,
  // and the engine still refuses duplicates).
  static SkipManifest read(const std::filesystem::path& file);

  // Whether the device file that lands at `staging_relative` (no leading slash) with `size`
  // bytes (-1 unknown) was imported before.
  bool contains(const std::string& staging_relative, int64_t size) const;
  size_t size() const { return keys_.size(); }

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace device_import
