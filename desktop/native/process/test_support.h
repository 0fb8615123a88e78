// Small helpers for the desktop's native tests: a temporary folder and running a tool to its end.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/process/child_process.h"

namespace sorvena::testing {

// A fresh folder below the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvena-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs argv (looked up on PATH) with its output discarded; returns the exit status or -1.
inline int run_tool(const std::vector<std::string>& argv, const std::string& cwd = {}) {
  ChildSpec launch;
  launch.program = argv.at(0);
  launch.argv = argv;
  launch.cwd = cwd;
  launch.in = ChildStdin::null;
  launch.out = ChildOutput::null;
  launch.err = ChildOutput::null;
  launch.new_process_group = false;
  StartedChild child = start_child(launch);
  WaitResult waited = collect_child(child.pid);
  if (waited.error || !WIFEXITED(waited.status)) return -1;
  return WEXITSTATUS(waited.status);
}

}  // namespace sorvena::testing
