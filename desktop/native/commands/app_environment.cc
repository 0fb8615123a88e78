#include "native/commands/app_environment.h"

#include <cstdlib>
#include <system_error>

#include "native/base/config.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace fs = std::filesystem;

nlohmann::ordered_json AppEnvironment::to_json() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["app_name"] = app_name;
  json["default_archive_path"] = default_archive_path;
  return json;
}

fs::path default_archive_folder(const std::optional<std::string>& home,
                                const std::optional<fs::path>& working_folder) {
  // An empty HOME would make the folder relative to wherever the program happens to start.
  if (home && !home->empty()) return fs::path(*home) / "Pictures" / "Сорвена";
  if (working_folder) return *working_folder / "Сорвена";
  return fs::path(".") / "Сорвена";
}

AppEnvironment app_environment() {
  std::optional<std::string> home;
  if (const char* value = std::getenv("HOME")) {
    std::string text(value);
    if (plimber::sanitize_utf8(text) == text) home = text;  // not valid text counts as unset
  }
  std::optional<fs::path> working_folder;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) working_folder = cwd;

  fs::path folder = default_archive_folder(home, working_folder);
  fs::create_directories(folder, ec);  // mode 0777 before the umask; failures do not matter
  return AppEnvironment{config::kProductName, plimber::path_text(folder)};
}

}  // namespace sorvena
