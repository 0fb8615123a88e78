// The platform the backend runs on, as a value. Behaviour that differs per system takes a Host,
// so the macOS and Windows branches can run in tests on Linux. The real value is fixed at build
// time (current_host); tests build their own.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace plimber {

enum class Os { macos, linux, windows };

struct Host {
  Os os = Os::linux;
  // Holds src/plimber, bundled-bin, bin (helper tools) and tools.
  std::filesystem::path project_root;
  // Where device downloads are staged (TMPDIR, else /var/tmp); the shell lists the same folder.
  std::filesystem::path temp_dir;
  // The process environment; children started by the backend get it.
  std::map<std::string, std::string> env;

  const char* line_end() const { return os == Os::windows ? "\r\n" : "\n"; }
  // Value of an environment variable, or empty.
  std::string getenv(const std::string& name) const;
};

// The running system: the build's Os, the environment of this process, the project root from
// PLIMBER_PROJECT_ROOT or else the default placement (see project_root_default), resolved once.
const Host& current_host();

// Where the project root is when PLIMBER_PROJECT_ROOT is not set: the parent of the
// executable's folder when that folder is "bundled-bin" (a delivered application), otherwise
// the source tree the backend was built from.
std::filesystem::path project_root_default();

// The temporary folder for an environment: TMPDIR if set and not empty, else /var/tmp, which is on
// disk and kept across restarts (/tmp is often RAM and emptied at boot), so a broken phone
// download can be resumed even after a reboot. The shell's staging listing uses the same rule.
std::filesystem::path temp_dir_for(const std::map<std::string, std::string>& env);

// A copy of this process's environment.
std::map<std::string, std::string> process_environment();

}  // namespace plimber
