// The file flags a converted file takes over from its original: the BSD flags of macOS (hidden,
// locked, ...) go by name in file_flags_macos.cc; Linux has none to copy (file_flags_linux.cc).
// Best effort: a failure leaves the file as it is.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace plimber {

void copy_file_flags(const std::filesystem::path& to, const struct stat& from);

}  // namespace plimber
