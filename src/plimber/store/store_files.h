// What the store asks of the file system: its folders made, and what differs by system, hiding
// its folder and the file name SQLite opens (store_files_posix.cc and store_files_windows.cc; best
// effort, never fails).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

// The leading dot hides ".plimber" on macOS and Linux; on Windows it takes the hidden attribute.
// Any failure leaves the folder as it is.
void hide_store_folder(const std::filesystem::path& folder);

// The store file's name as sqlite3_open_v2 takes it (UTF-8 on Windows, the bytes elsewhere).
std::string sqlite_file_name(const std::filesystem::path& file);

// True when the file system holding `path` is mounted read-only (statvfs); false when unknown.
bool on_read_only_file_system(const std::filesystem::path& path);

// Creates the folder and any missing parents. Nothing on success, else why it failed, naming the
// part that failed (in Russian, to follow the caller's own words).
std::optional<std::string> make_folders(const std::filesystem::path& folder);

}  // namespace plimber
