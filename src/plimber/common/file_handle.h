// Small POSIX file helpers shared by the backend.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace plimber {

// Owns one file descriptor and closes it when it goes away.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// True when anything (a file, a folder, a dangling link) sits at the path.
inline bool entry_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace plimber
