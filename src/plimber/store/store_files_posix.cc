#include "plimber/store/store_files.h"

namespace plimber {

void hide_store_folder(const std::filesystem::path&) {}

std::string sqlite_file_name(const std::filesystem::path& file) { return file.native(); }

}  // namespace plimber
