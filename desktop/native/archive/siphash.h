// SipHash-1-3 (one compression round per message block, three finalisation rounds) with a
// 128-bit key given as two 64-bit halves, written from the reference algorithm of Aumasson and
// Bernstein. Not a secret-keyed MAC here: the thumbnail cache uses it with a zero key as a stable
// 64-bit digest of a file's path and stamp. Incremental, so the input can come in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvena {

class SipHash13 {
 public:
  SipHash13(uint64_t k0, uint64_t k1);

  void update(const void* data, size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  void update_u64_le(uint64_t value);
  // The digest of everything given so far; the object is not changed.
  uint64_t finish() const;

 private:
  uint64_t v_[4];
  uint8_t tail_[8] = {};
  size_t tail_size_ = 0;
  uint64_t length_ = 0;
};

}  // namespace sorvena
