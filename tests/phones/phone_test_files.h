// Files for the phone tests that must show a byte out of place: contents that differ at every
// offset (a chunk written twice or at the wrong place never matches), written and compared in
// blocks so a 200 MB video costs no memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace phone_test {

// `size` bytes of a sequence that depends on the offset and on `seed`.
inline std::string varied_bytes(int64_t size, uint64_t seed, int64_t offset = 0) {
  std::string bytes(static_cast<size_t>(size), '\0');
  for (int64_t i = 0; i < size; ++i) {
    uint64_t x = static_cast<uint64_t>(offset + i) * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    bytes[static_cast<size_t>(i)] = static_cast<char>(x >> 24);
  }
  return bytes;
}

inline void write_varied_file(const std::filesystem::path& path, int64_t size, uint64_t seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  constexpr int64_t kBlock = 4 << 20;
  for (int64_t done = 0; done < size; done += kBlock) {
    const std::string block = varied_bytes(std::min(kBlock, size - done), seed, done);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// The first offset where the two files differ (or where one ends), -1 when they are identical.
inline int64_t first_difference(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  if (!in_a || !in_b) return 0;
  constexpr size_t kBlock = 1 << 20;
  std::string block_a(kBlock, '\0');
  std::string block_b(kBlock, '\0');
  int64_t offset = 0;
  while (true) {
    in_a.read(block_a.data(), kBlock);
    in_b.read(block_b.data(), kBlock);
    const std::streamsize got_a = in_a.gcount();
    const std::streamsize got_b = in_b.gcount();
    for (std::streamsize i = 0; i < std::min(got_a, got_b); ++i) {
      if (block_a[static_cast<size_t>(i)] != block_b[static_cast<size_t>(i)]) return offset + i;
    }
    if (got_a != got_b) return offset + std::min(got_a, got_b);
    if (got_a == 0) return -1;
    offset += got_a;
  }
}

}  // namespace phone_test
