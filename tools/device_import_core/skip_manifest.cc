#include "skip_manifest.h"

#include <fstream>
#include <sstream>

#include "plimber/engine/source_key.h"

namespace device_import {

SkipManifest SkipManifest::read(const std::filesystem::path& file) {
  SkipManifest manifest;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) manifest.keys_.insert(line);
  }
  return manifest;
}

bool SkipManifest::contains(const std::string& staging_relative, int64_t size) const {
  if (keys_.empty()) return false;
  return keys_.count(plimber::source_key_text(staging_relative, size < 0 ? 0 : size)) > 0;
}

}  // namespace device_import
