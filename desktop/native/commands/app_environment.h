// The app_environment command: the product name and the suggested archive folder, which it
// creates (with any missing parents) on every call, ignoring every failure. Main thread.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sorvena {

struct AppEnvironment {
  std::string app_name;
  std::string default_archive_path;

  nlohmann::ordered_json to_json() const;
};

// The folder "Сорвена" in HOME/Pictures; without a usable HOME, in the working folder; without
// that either, "./Сорвена".
std::filesystem::path default_archive_folder(const std::optional<std::string>& home,
                                             const std::optional<std::filesystem::path>& working_folder);

// Reads HOME and the working folder of this process.
AppEnvironment app_environment();

}  // namespace sorvena
