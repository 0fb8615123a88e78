/*
 * Turns a stat result into a stamp, clamping the time at both ends instead of letting it wrap.
 */
#include "native/archive/file_stamp.h"

#include <limits>

namespace sorvena {

uint64_t modified_ms(const struct timespec& time) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (time.tv_sec < 0) return 0;
  const auto seconds = static_cast<uint64_t>(time.tv_sec);
  const auto millis = static_cast<uint64_t>(time.tv_nsec) / 1000000;
  // Divides the limit rather than multiplying the seconds, because the product could wrap before
  // it is compared.
  if (seconds > (kMax - millis) / 1000) return kMax;
  return seconds * 1000 + millis;
}

FileStamp file_stamp(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_size), modified_ms(info.st_mtim)};
}

}  // namespace sorvena
