/*
 * Computes the digest incrementally: update gathers bytes in tail_, each full eight are mixed into
 * the four-word state, and finish works on a copy of that state, so more input may follow. Blocks
 * are assembled by shifts, which makes the digest independent of the processor's byte order.
 */
#include "native/archive/siphash.h"

namespace sorvena {

namespace {

// b must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t v[4]) {
  v[0] += v[1];
  v[1] = rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = rotl(v[0], 32);
  v[2] += v[3];
  v[3] = rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = rotl(v[2], 32);
}

uint64_t load_le(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void compress(uint64_t v[4], uint64_t m) {
  v[3] ^= m;
  sip_round(v);  // c = 1
  v[0] ^= m;
}

}  // namespace

SipHash13::SipHash13(uint64_t k0, uint64_t k1)
    : v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL} {}

void SipHash13::update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += size;
  while (size > 0) {
    tail_[tail_size_++] = *p++;
    --size;
    // Emptied as soon as it is full, so finish meets at most 7 bytes and the top byte stays free
    // for the length.
    if (tail_size_ == 8) {
      compress(v_, load_le(tail_));
      tail_size_ = 0;
    }
  }
}

void SipHash13::update_u64_le(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  update(bytes, sizeof bytes);
}

uint64_t SipHash13::finish() const {
  uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  // The last block: the remaining bytes, the total length modulo 256 in the top byte.
  uint64_t last = (length_ & 0xff) << 56;
  // For the three bytes 00 01 02 the block becomes 0x0300000000020100.
  for (size_t i = 0; i < tail_size_; ++i) last |= static_cast<uint64_t>(tail_[i]) << (8 * i);
  compress(v, last);
  v[2] ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v);  // d = 3
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace sorvena
