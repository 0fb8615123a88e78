// The skip manifest the backend hands over with --skip-manifest: the keys of phone files whose
// content the archive's journal still lists, one escaped key a line (plimber/store/device_file_key.h).
// A phone that names itself is matched by its identity, the file's path on it, its size and its
// modification time, so another phone's file of the same name and size is never taken for
// imported; a phone that does not report sizes or times is matched on what it does report.
// A phone without an identity is matched by the plain key (lower-case staging path and size).
// LF or CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "media_walk.h"

namespace device_import {

class SkipManifest {
 public:
  SkipManifest() = default;
  // Reads the file; a missing or unreadable file is an empty manifest (everything is downloaded,
  // and the engine still refuses duplicates).
  static SkipManifest read(const std::filesystem::path& file);

  // Whether `file` of the phone named `identity` (empty: a phone without one) was imported before.
  bool contains(const std::string& identity, const DeviceFile& file) const;
  size_t size() const { return keys_.size(); }

 private:
  std::unordered_set<std::string> keys_;      // as written
  std::unordered_set<std::string> partial_;   // device keys without the time, and without the size
};

}  // namespace device_import
