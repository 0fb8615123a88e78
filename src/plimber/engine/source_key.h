// The source key of a file being imported: "/" + its path relative to the source root, lower-cased
// by Unicode rules, "|" + its size. Device files are keyed relative to their staging folder so that
// a later download of the same phone file can be recognised before it is fetched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace plimber {

// The keys of one run's files. `stable_type` is the engine's stable source type ("folder",
// "iphone", "android", ...); `source` is a resolved folder. A file's path is resolved as
// resolve_path would, with each folder above the files resolved once per run and the file's own
// name looked at with one lstat (only a link is followed): keying a tree costs one system call
// per file, not one per path component. Not thread-safe.
class SourceKeys {
 public:
  SourceKeys(std::string stable_type, std::filesystem::path source,
             const std::optional<std::filesystem::path>& staging);

  // A staged file below a phone's own folder gets a device file key (its modification time read
  // from the staged copy, which the helper set to the phone's); every other file a plain key.
  std::string key(const std::filesystem::path& file, int64_t size);

 private:
  std::filesystem::path resolved(const std::filesystem::path& file);

  std::string stable_type_;
  std::filesystem::path source_;
  std::optional<std::filesystem::path> staging_;  // resolved
  std::unordered_map<std::string, std::filesystem::path> folders_;  // as given -> resolved
};

// The key text from a relative path: slash in front, backslashes to slashes, trimmed, lower-cased,
// "|" + the size (negative counts as 0).
std::string source_key_text(const std::string& relative, int64_t size);

}  // namespace plimber
