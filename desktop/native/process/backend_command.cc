/*
 * Prepares a backend run in three steps without starting it: repo_root() finds the project folder,
 * backend_base_command() chooses the program and environment for it, and backend_launch() appends
 * the run's arguments. The disk is consulted anew on each call, and nothing is cached.
 */
#include "native/process/backend_command.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "native/base/running_executable.h"
#include "plimber/common/host.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool exists_any(const fs::path& path) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

std::string executable_path(const BackendSettings& settings) {
  if (!settings.executable_path.empty()) return settings.executable_path;
  return running_executable_path();
}

// The backend is a C++ program: the locale settings are what makes its runtime (and the helper
// tools it starts) treat text and the standard streams as UTF-8.
void set_utf8(std::map<std::string, std::string>& env) {
  // LC_ALL overrides LANG and the other LC_ variables, so an inherited locale cannot win.
  env["LC_ALL"] = "C.UTF-8";
  env["LANG"] = "C.UTF-8";
}

}  // namespace

std::string repo_root(const BackendSettings& settings) {
  std::vector<fs::path> candidates;
  std::string exe = executable_path(settings);
  if (!exe.empty()) {
    fs::path dir = fs::path(exe).parent_path();
    // For /opt/app/bin/x this adds /opt/app/Resources. The parent of "/" is "/" itself, so a
    // program in the root folder gets no such candidate.
    if (dir.has_parent_path() && dir.parent_path() != dir)
      candidates.push_back(dir.parent_path() / "Resources");
    candidates.push_back(dir / "resources");
    candidates.push_back(dir);
  }
  if (!settings.dev_project_root.empty()) candidates.push_back(settings.dev_project_root);
  for (const auto& candidate : candidates) {
    if (is_dir(candidate / "src" / "plimber")) return candidate.string();
  }
  throw std::runtime_error("Не удалось найти backend приложения.");
}

BackendCommand backend_base_command(const std::string& project_root, const BackendSettings& settings) {
  BackendCommand command;
  fs::path root(project_root);
  // The inner path must come first: when bundled-bin/plimber-backend is a folder, it exists too
  // and would be taken as the program.
  for (const fs::path& candidate : {root / "bundled-bin" / "plimber-backend" / "plimber-backend",
                                    root / "bundled-bin" / "plimber-backend"}) {
    if (exists_any(candidate)) {
      command.program = candidate.string();
      break;
    }
  }
  // Taken without a check, so a missing development build shows only when the run starts.
  if (command.program.empty()) command.program = settings.dev_backend;
  command.cwd = project_root;
  command.env = settings.env.empty() ? plimber::process_environment() : settings.env;
  // Set after the environment is copied, so an inherited value is replaced.
  command.env["PLIMBER_PROJECT_ROOT"] = project_root;
  set_utf8(command.env);
  return command;
}

BackendLaunch backend_launch(const BackendCommand& base, const std::vector<std::string>& arguments) {
  BackendLaunch launch;
  launch.command.push_back(base.program);
  launch.command.insert(launch.command.end(), base.args.begin(), base.args.end());
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  launch.options.cwd = base.cwd;
  launch.options.env = base.env;
  // Lets a stop signal the backend and its helpers as a group without hitting this program.
  launch.options.new_process_group = true;
  return launch;
}

}  // namespace sorvena
