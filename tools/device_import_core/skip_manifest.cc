/*
 * Loads the keys of earlier imports and answers whether a phone's file is among them. read() keeps
 * each whole key in one set and shortened forms in another. contains() builds a key from what the
 * phone reports and looks in the whole keys when size and time are known, otherwise in the
 * shortened ones. Both must shorten keys alike, or lookups miss.
 */
#include "skip_manifest.h"

#include <fstream>

#include "download_run.h"
#include "plimber/engine/source_key.h"
#include "plimber/store/device_file_key.h"

namespace device_import {

namespace {

// The size 0 is only a filler that is cut off again; read() and contains() both call this, so
// their results match.
std::string without_size(const std::string& identity, const std::string& device_path) {
  std::string prefix = plimber::device_file_key_prefix(identity, device_path, 0);
  return prefix.substr(0, prefix.rfind('|'));
}

}  // namespace

SkipManifest SkipManifest::read(const std::filesystem::path& file) {
  SkipManifest manifest;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string key = plimber::unescape_manifest_line(line);
    if (auto device_file = plimber::parse_device_file_key(key)) {
      manifest.partial_.insert(
          plimber::device_file_key_prefix(device_file->identity, device_file->device_path, device_file->size));
      manifest.partial_.insert(without_size(device_file->identity, device_file->device_path));
    } else if (size_t bar = key.rfind('|'); bar != std::string::npos) {
      manifest.partial_.insert(key.substr(0, bar));
    }
    // Moved last, because the branches above still read from the key.
    manifest.keys_.insert(std::move(key));
  }
  return manifest;
}

bool SkipManifest::contains(const std::string& identity, const DeviceFile& file) const {
  if (keys_.empty()) return false;
  if (identity.empty()) {
    const std::string key = plimber::source_key_text(staging_relative_path("", file.path), file.size);
    // A negative size means the phone gave none, so the part from the last bar on is dropped
    // before the lookup.
    return file.size < 0 ? partial_.count(key.substr(0, key.rfind('|'))) > 0 : keys_.count(key) > 0;
  }
  if (file.size < 0) return partial_.count(without_size(identity, file.path)) > 0;
  if (!file.mtime) return partial_.count(plimber::device_file_key_prefix(identity, file.path, file.size)) > 0;
  return keys_.count(plimber::device_file_key_text({identity, file.path, file.size, *file.mtime})) > 0;
}

}  // namespace device_import
