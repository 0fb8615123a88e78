// Finding the project root and preparing a plimber-backend command. Used by the import runs, the
// history listing and backend_run. Plain functions over values; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plimber/runner/child_process.h"

namespace sorvena {

// Where the shell looks for the backend. The defaults are the real ones; tests build their own.
struct BackendSettings {
  // Path of the running executable; when empty, /proc/self/exe is read.
  std::string executable_path;
  // The development project folder fixed by the build (the source tree).
  std::string dev_project_root = SORVENA_SOURCE_ROOT;
  // The backend built from the development tree.
  std::string dev_backend = SORVENA_DEV_BACKEND;
  // The environment children inherit; when empty, this process's environment.
  std::map<std::string, std::string> env;
};

// A prepared, not yet started command. The child always gets a process group of its own.
struct BackendCommand {
  std::string program;
  std::vector<std::string> args;  // leading arguments, then whatever the caller appends
  std::string cwd;
  std::map<std::string, std::string> env;  // the child's complete environment
};

// The project root: the first candidate holding src/plimber, else throws std::runtime_error
// "Не удалось найти backend приложения.".
std::string repo_root(const BackendSettings& settings = {});

// The backend command for a project root: the packaged backend in root/bundled-bin when there is
// one, else the development build.
BackendCommand backend_base_command(const std::string& project_root, const BackendSettings& settings = {});

// One backend run ready to start: the argument vector, and the working folder, environment and
// process group of its start. The caller adds how it reads the streams.
struct BackendLaunch {
  plimber::Command command;
  plimber::SpawnOptions options;
};

// The launch of one backend run: the command, then the sub-command's arguments; in a new process
// group of its own, standard input inherited.
BackendLaunch backend_launch(const BackendCommand& base, const std::vector<std::string>& arguments);

}  // namespace sorvena
