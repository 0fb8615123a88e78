// For the shell's tests of backend runs: a delivered-application layout in a temporary folder
// whose packaged backend is a stand-in program from tests/helpers. The project root holds
// src/plimber and bundled-bin/plimber-backend, and `settings` name an executable in it with no
// development root, so repo_root() finds this folder and nothing else.
#pragma once

#include <filesystem>
#include <string>

#include "native/process/backend_command.h"
#include "support/temp_folder.h"

namespace sorvena::testing {

struct StandInApp {
  nolika_test::TempFolder dir;
  BackendSettings settings;

  // script: a path below tests/helpers. With an argument, the stand-in is started with that
  // alone instead of the backend's arguments.
  explicit StandInApp(const std::string& script, const std::string& argument = {}) {
    const std::filesystem::path helper = std::filesystem::path(NOLIKA_TEST_HELPERS_DIR) / script;
    const std::filesystem::path backend = dir / "bundled-bin/plimber-backend";
    std::filesystem::create_directories(dir / "src/plimber");
    std::filesystem::create_directories(dir / "bundled-bin");
    if (argument.empty()) {
      std::filesystem::create_symlink(helper, backend);
    } else {
      nolika_test::write_file(backend, "#!/bin/sh\nexec '" + helper.string() + "' '" + argument + "'\n");
      std::filesystem::permissions(backend, std::filesystem::perms::owner_all);
    }
    settings.executable_path = (dir / "sorvena-desktop").string();
    settings.dev_project_root.clear();
  }
};

}  // namespace sorvena::testing
