// Helpers for the engine's unit tests: temporary folders, fixture copies, a Linux host, and a
// look into the archive and its store.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plimber/common/host.h"
#include "plimber/engine/source_walk.h"
#include "support/temp_folder.h"

namespace plimber::engine_test {

namespace fs = std::filesystem;

// The one temporary folder of the tests, under the name these tests have always used.
using TempDir = nolika_test::TempFolder;

inline fs::path write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline fs::path fixture(const std::string& relative) { return fs::path(NOLIKA_FIXTURES_DIR) / relative; }

// A fixture copied to `destination`; `tail` appended makes a different content with the same
// metadata (readers ignore bytes after the end of the picture).
inline fs::path copy_fixture(const std::string& relative, const fs::path& destination,
                             const std::string& tail = "") {
  return write_file(destination, read_file(fixture(relative)) + tail);
}

inline Host linux_host(const fs::path& temp) {
  Host host;
  host.os = Os::linux;
  host.project_root = fs::path(NOLIKA_FIXTURES_DIR).parent_path().parent_path();
  host.temp_dir = temp;
  host.env = process_environment();
  return host;
}

// Regular files below `root` (".plimber" left out), as paths relative to it, in engine order.
inline std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> files;
  if (!fs::exists(root)) return files;
  for (const TreeEntry& entry : list_tree(root)) {
    const std::string relative = fs::path(entry.path).lexically_relative(root).string();
    if (entry.is_file && relative.rfind(".plimber/", 0) != 0) files.push_back(relative);
  }
  return files;
}

// Every entry below `root` (folders and hidden files included), relative, sorted.
inline std::vector<std::string> entries_under(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    entries.push_back(entry.path().lexically_relative(root).string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Rows of a query on the archive's store, each row's columns joined by "|".
inline std::vector<std::string> store_rows(const fs::path& archive, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((archive / ".plimber" / "imports.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        const unsigned char* text = sqlite3_column_text(stmt, i);
        row += text ? reinterpret_cast<const char*>(text) : "";
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Sets the modification time (seconds since the epoch), which dates a file without metadata.
inline void set_mtime(const fs::path& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A small tmpfs: a full disk and a second volume. Needs the right to mount (root in the build
// container); tests that need one are skipped without it.
class Tmpfs {
 public:
  Tmpfs(const fs::path& where, const char* size) : path_(where) {
    fs::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Runs `work` in a child process as the unprivileged user "nobody" (root may open every folder
// whatever its mode) and returns what it returned ("ended by signal N" if it crashed), or nothing
// when this process cannot switch users. The files it needs must be open to others.
inline std::optional<std::string> run_as_nobody(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return std::nullopt;
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
    std::string text;
    try {
      text = work();
    } catch (const std::exception& error) {
      text = std::string("error: ") + error.what();
    }
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125) return std::nullopt;
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return text;
}

}  // namespace plimber::engine_test
