// Failures of file operations as the user reads them: a Russian sentence naming the file, then
// an empty line, what the system error means where it is a common one, and the system's
// description with its number ("... (os error 2)").
#pragma once

#include <filesystem>
#include <string>

#include "plimber/common/errors.h"

namespace plimber {

// "<what>: <path>\n\n<cause>. <description> (os error N)" (explained_os_error_text); the path
// is shown as printable text (bad bytes and control characters as U+FFFD).
Error file_error(const std::string& what, const std::filesystem::path& path, int error_number);

}  // namespace plimber
