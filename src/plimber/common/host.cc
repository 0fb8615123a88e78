/*
 * Builds the Host value for the running process: build-time system, environment, project root and
 * temporary folder. current_host does this once and hands out the same object afterwards, so later
 * changes to the environment are not seen through it.
 */
#include "plimber/common/host.h"

#include <unistd.h>

#include <system_error>

extern char** environ;

namespace plimber {

std::string Host::getenv(const std::string& name) const {
  auto it = env.find(name);
  return it == env.end() ? std::string() : it->second;
}

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    // Splits at the first "=", so "A=b=c" gives the name "A" and the value "b=c". An entry without
    // "=" is skipped, and emplace keeps the first of two entries with one name.
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return env;
}

std::filesystem::path temp_dir_for(const std::map<std::string, std::string>& env) {
  auto it = env.find("TMPDIR");
  if (it != env.end() && !it->second.empty()) return it->second;
  return "/var/tmp";
}

std::filesystem::path project_root_default() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // For /opt/x/bundled-bin/tool the root is /opt/x. If the link cannot be read, the built-in root
  // is used.
  if (!ec && exe.parent_path().filename() == "bundled-bin") return exe.parent_path().parent_path();
  return PLIMBER_DEFAULT_PROJECT_ROOT;
}

const Host& current_host() {
  static const Host host = [] {
    Host h;
    h.os = Os::PLIMBER_BUILD_OS;  // the system this program was built for (src/plimber/CMakeLists.txt)
    h.env = process_environment();
    std::filesystem::path root = h.getenv("PLIMBER_PROJECT_ROOT");
    if (root.empty()) root = project_root_default();
    std::error_code ec;
    auto absolute = std::filesystem::absolute(root, ec);
    h.project_root = ec ? root : absolute.lexically_normal();
    h.temp_dir = temp_dir_for(h.env);
    return h;
  }();
  return host;
}

}  // namespace plimber
