// The source key of a file being imported: "/" + its path relative to the source root, lower-cased
// by Unicode rules, "|" + its size. Device files are keyed relative to their staging folder so that
// a later download of the same phone file can be recognised before it is fetched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

// `stable_type` is the engine's stable source type ("folder", "iphone", "android", ...);
// `source` and `staging` are resolved folders. The file path is resolved here.
std::string build_source_key(const std::filesystem::path& file, int64_t size, const std::string& stable_type,
                             const std::filesystem::path& source,
                             const std::optional<std::filesystem::path>& staging);

// The key text from a relative path: slash in front, backslashes to slashes, trimmed, lower-cased,
// "|" + the size (negative counts as 0).
std::string source_key_text(const std::string& relative, int64_t size);

}  // namespace plimber
