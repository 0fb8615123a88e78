// The two values that identify one version of a file in the archive: its size and its
// modification time in milliseconds since 1970 (whole seconds × 1000 plus the milliseconds of the
// nanoseconds, rounded down; 0 before 1970; the largest 64-bit value when it does not fit). The
// scan and the caches use the same stamp, so a touched or rewritten file gets a new cache key.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace sorvena {

struct FileStamp {
  uint64_t size = 0;
  uint64_t modified_ms = 0;
};

uint64_t modified_ms(const struct timespec& time);
FileStamp file_stamp(const struct stat& info);

}  // namespace sorvena
