// Writing one file of the archive's picture cache so that it only ever appears complete: the
// bytes go to a hidden temporary name in the target's folder (".<name>.<random>"), reach the disk,
// and are then renamed onto the target. Existence alone makes a cache entry valid, so a partial
// or empty file under a cache name would be taken as finished forever. Thread-safe; of two
// writers of the same target, the last rename wins and both files were whole.
#pragma once

#include <cstddef>
#include <filesystem>

namespace sorvena {

// False when the file cannot be written; no temporary file is left behind then.
bool write_cache_file(const std::filesystem::path& target, const void* data, size_t size);

// Gives a finished file (in the target's folder) the target's name, once its bytes are on disk.
bool move_into_cache(const std::filesystem::path& finished, const std::filesystem::path& target);

}  // namespace sorvena
