#include "native/archive/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sorvena {
namespace {

// The reference implementation's message for vector n: the bytes 00, 01, ..., n-1.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

uint64_t digest(uint64_t k0, uint64_t k1, size_t n) {
  SipHash13 hash(k0, k1);
  auto bytes = counting_bytes(n);
  hash.update(bytes.data(), bytes.size());
  return hash.finish();
}

struct Vector {
  size_t length;
  uint64_t expected;
};

// Published SipHash-1-3 outputs of the reference C implementation for the key 00 01 .. 0f
// (as listed in the Swift standard library's SipHash tests); the lengths cover an empty
// message, partial last blocks, whole blocks and a length past 32.
TEST(SipHash13Test, MatchesPublishedVectorsForTheCountingKey) {
  const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const Vector vectors[] = {
      {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
      {8, 0x369095118d299a8eULL},  {9, 0x25a48eb36c063de4ULL},  {15, 0xd320d86d2a519956ULL},
      {16, 0xcc4fdd1a7d908b66ULL}, {33, 0x4d54b9e57a8ff9bfULL}, {63, 0x9d199062b7bbb3a8ULL},
  };
  for (const auto& v : vectors) EXPECT_EQ(digest(k0, k1, v.length), v.expected) << "length " << v.length;
}

// The cache key uses the zero key: the published zero-key outputs (OCaml's hash tests).
TEST(SipHash13Test, MatchesPublishedVectorsForTheZeroKey) {
  const Vector vectors[] = {{0, 0xd1fba762150c532cULL}, {1, 0x68a914128e01e473ULL}, {8, 0xead411e67ebe2eeaULL},
                            {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL}};
  for (const auto& v : vectors) EXPECT_EQ(digest(0, 0, v.length), v.expected) << "length " << v.length;
}

TEST(SipHash13Test, InputInPiecesGivesTheSameDigest) {
  auto bytes = counting_bytes(40);
  SipHash13 pieces(0, 0);
  pieces.update(bytes.data(), 3);
  pieces.update(bytes.data() + 3, 13);
  pieces.update(bytes.data() + 16, 24);
  EXPECT_EQ(pieces.finish(), digest(0, 0, 40));
}

}  // namespace
}  // namespace sorvena
