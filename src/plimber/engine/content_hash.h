// SHA-256 of file contents, read in blocks of 1 MiB (never the whole file in memory). Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plimber {

struct ContentHash {
  int64_t size = 0;    // bytes actually read
  std::string sha256;  // 64 lower-case hex digits
};

// Throws Error (file_error) when the file cannot be opened or read.
ContentHash hash_file(const std::filesystem::path& path);

// The same for a file already open, read from its current offset to its end; `shown` names it in
// an error. The caller keeps the descriptor.
ContentHash hash_descriptor(int fd, const std::filesystem::path& shown);

// SHA-256 of a byte string, lower-case hex.
std::string sha256_hex(std::string_view bytes);

}  // namespace plimber
