/*
 * Sets the hidden attribute through Win32, reports no file system as read-only, and hands SQLite
 * its path as UTF-8.
 */
#include "plimber/store/store_files.h"

#include <windows.h>

namespace plimber {

void hide_store_folder(const std::filesystem::path& folder) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // The call replaces the whole attribute set, so the old bits are kept.
  SetFileAttributesW(folder.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

bool on_read_only_file_system(const std::filesystem::path&) { return false; }

std::string sqlite_file_name(const std::filesystem::path& file) {
  std::u8string name = file.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace plimber
