// The photos and videos of an archive folder, found the way the desktop's archive listing finds
// them: every folder at any depth except those named exactly ".plimber", symbolic links neither
// followed nor listed, regular files whose extension (ASCII lower case, after the last dot that
// is not the name's first character) is in the import's photo or video table (media_file.h),
// which the listing's table holds too. A file being written by an import under its hidden temporary
// name is not listed. A folder below the root that the user may not open is passed over.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plimber {

// Paths (archive root + "/" + relative path) in the engine's path order. Throws Error
// (file_error) when a folder cannot be listed.
std::vector<std::string> list_archive_media(const std::filesystem::path& archive_root);

}  // namespace plimber
