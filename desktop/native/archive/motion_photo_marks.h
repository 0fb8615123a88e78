// Which JPEGs of the archive are Android motion photos by their XMP (motion_photo_xmp.h), for the
// listing's «LIVE» badge. Each version of a file (its path, size and modification time) is read
// once per process: listing the archive again reads no JPEG again, and a rewritten file is read
// anew. Thread-safe.
#pragma once

#include <filesystem>

#include "native/archive/file_stamp.h"

namespace sorvena {

bool is_motion_photo(const std::filesystem::path& jpeg, const FileStamp& stamp);

}  // namespace sorvena
