#include "plimber/common/file_handle.h"
#include "plimber/engine/file_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "plimber/common/paths.h"
#include "plimber/engine/file_error.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameMax = 255;
constexpr size_t kBlock = 1048576;

std::string random_hex(size_t digits) {
  static const char* hex = "0123456789abcdef";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string out;
  while (out.size() < digits) {
    uint64_t value = generator();
    for (int i = 0; i < 16 && out.size() < digits; ++i, value >>= 4) out.push_back(hex[value & 15]);
  }
  return out;
}

std::string folder_text(const fs::path& destination) { return printable_path(destination.parent_path()); }

// Temporary names this process is writing, so that tidying a folder never takes one of them for
// a leftover.
class LiveNames {
 public:
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    names_.insert(path);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    names_.erase(path);
  }
  bool contains(const std::string& path) {
    std::lock_guard lock(mutex_);
    return names_.count(path) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> names_;
};

LiveNames& live_partial_files() {
  static LiveNames names;
  return names;
}

int rename_file(const fs::path& from, const fs::path& to, bool replace) {
#ifdef __linux__
  if (!replace) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: the caller has checked that the name is free.
  }
#else
  (void)replace;
#endif
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Keeps the dirty pages of a large file being written few: each full window goes to disk as soon
// as it is written and is waited for one window later, and the rest of a file of a block or more
// starts going at the end, without waiting. A batch's flush (one syncfs of the whole volume) then
// finds little left to do and never waits for gigabytes of a video still being copied ahead;
// small files are cheaper written together by that flush.
class WriteBehind {
 public:
  static constexpr off_t kWindow = 16 << 20;

  explicit WriteBehind(int fd) : fd_(fd) {}

  void wrote(size_t bytes) {
#ifdef __linux__
    written_ += static_cast<off_t>(bytes);
    for (; written_ - started_ >= kWindow; started_ += kWindow) {
      ::sync_file_range(fd_, started_, kWindow, SYNC_FILE_RANGE_WRITE);
      if (started_ >= kWindow)
        ::sync_file_range(fd_, started_ - kWindow, kWindow,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
#else
    (void)bytes;
#endif
  }

  void done() {
#ifdef __linux__
    if (written_ >= static_cast<off_t>(kBlock))
      ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
#endif
  }

 private:
  int fd_;
  off_t written_ = 0, started_ = 0;
};

// Copies everything from `in` to `out` (both at their current offsets). Returns 0 or errno; the
// kernel copy is tried first and given up for plain reads and writes where it is not supported.
int copy_data(int in, int out) {
  WriteBehind behind(out);
#ifdef __linux__
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, WriteBehind::kWindow, 0);
    if (n > 0) {
      behind.wrote(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      behind.done();
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM ||
        errno == EBADF)
      break;
    return errno;
  }
#endif
  // Left uninitialised: only the pages a read fills are touched.
  thread_local std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    ssize_t n = ::read(in, buffer.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      behind.done();
      return 0;
    }
    const size_t chunk = static_cast<size_t>(n);
    const char* p = buffer.get();
    while (n > 0) {
      const ssize_t w = ::write(out, p, static_cast<size_t>(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += w;
      n -= w;
    }
    behind.wrote(chunk);
  }
}

}  // namespace

bool is_partial_name(std::string_view file_name) {
  return file_name.substr(0, kPartialPrefix.size()) == kPartialPrefix;
}

void remove_partial_leftovers(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<fs::path> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_partial_name(entry->d_name)) leftovers.push_back(folder / entry->d_name);
  }
  ::closedir(dir);
  for (const fs::path& path : leftovers) {
    // This process's own writers, even in the moment between creating and locking their file.
    if (live_partial_files().contains(path.native())) continue;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) continue;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A live writer holds the lock until its rename; a killed one released it with its death.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(path.c_str());
  }
}

PartialFile::PartialFile(const fs::path& destination) : destination_(destination) {
  std::string name = destination.filename().native();
  const size_t room = kNameMax - kPartialPrefix.size() - 13;
  if (name.size() > room) name.resize(room);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_ = destination.parent_path() / (std::string(kPartialPrefix) + random_hex(12) + "-" + name);
    live_partial_files().add(temp_.native());
    // The umask makes it the user's normal mode, the one a file made by the user has.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int err = errno;
    live_partial_files().remove(temp_.native());
    if (err != EEXIST) {
      errno = err;
      break;
    }
  }
  if (fd_ < 0)
    throw file_error("Не удалось создать файл в папке " + folder_text(destination), destination, errno);
  ::flock(fd_, LOCK_EX);
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      flushed_(other.flushed_) {}

PartialFile::~PartialFile() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  live_partial_files().remove(temp_.native());
}

void PartialFile::flush() {
  if (flushed_) return;
  if (::fsync(fd_) != 0) throw file_error("Не удалось записать файл", destination_, errno);
  flushed_ = true;
}

void PartialFile::commit(bool replace) { commit_as(destination_, replace); }

void PartialFile::commit_as(const fs::path& destination, bool replace) {
  flush();
  if (const int err = rename_file(temp_, destination, replace))
    throw file_error("Не удалось сохранить файл", destination, err);
  // Closing releases the lock only now, after the rename.
  ::close(fd_);
  fd_ = -1;
  live_partial_files().remove(temp_.native());
}

PartialFile copy_to_partial(const fs::path& source, const fs::path& destination) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw file_error("Не удалось прочитать файл", source, errno);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) throw file_error("Не удалось прочитать файл", source, errno);
  // Read-ahead is worth asking for only where one copy call does not take the file whole.
  if (st.st_size > WriteBehind::kWindow) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  PartialFile out(destination);
  if (const int err = copy_data(in.get(), out.fd()))
    throw file_error("Не удалось скопировать файл в папку " + folder_text(destination), source, err);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.fd(), times) != 0)
    throw file_error("Не удалось скопировать время изменения файла", destination, errno);
  return out;
}

void copy_into_place(const fs::path& source, const fs::path& destination, bool replace) {
  copy_to_partial(source, destination).commit(replace);
}

void move_into_place(const fs::path& source, const fs::path& destination, bool replace) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) throw file_error("Не удалось прочитать файл", source, errno);
  if (!S_ISLNK(st.st_mode)) {
    const int err = rename_file(source, destination, replace);
    if (err == 0) return;
    if (err != EXDEV)
      throw file_error("Не удалось переместить файл в папку " + folder_text(destination), source, err);
  }
  copy_into_place(source, destination, replace);
  if (::unlink(source.c_str()) != 0)
    throw file_error("Файл скопирован в архив, но не удалось удалить исходный файл", source, errno);
}

namespace {

// One flush of the whole file system holding `volume`; false where there is none or it fails.
bool sync_file_system(const fs::path& volume) {
#ifdef __linux__
  UniqueFd fd(::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
#else
  (void)volume;
  return false;
#endif
}

}  // namespace

void make_durable(const std::vector<PartialFile*>& files, const std::set<fs::path>& folders,
                  const fs::path& volume) {
  bool pending = !folders.empty();
  for (const PartialFile* file : files) pending = pending || !file->flushed();
  if (!pending) return;
  if (sync_file_system(volume)) {
    for (PartialFile* file : files) file->set_flushed();
    return;
  }
  for (PartialFile* file : files) file->flush();
  for (const fs::path& folder : folders)
    if (!flush_folder(folder)) throw file_error("Не удалось записать папку", folder, errno);
}

bool flush_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

mode_t normal_file_mode() {
  static const mode_t mode = [] {
    // Read where the system tells it: setting the umask to learn it would race with threads
    // creating files.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
          mask = static_cast<mode_t>(value);
          break;
        }
      std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

void give_normal_mode(const fs::path& path, ChangeMode change_mode) {
  if (!change_mode) change_mode = ::chmod;
  if (change_mode(path.c_str(), normal_file_mode()) == 0) return;
  const int err = errno;
  if (err == ENOSYS || err == EPERM || err == EOPNOTSUPP) return;
  throw file_error("Не удалось задать права файла", path, err);
}

int64_t file_size_of(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw file_error("Не удалось прочитать файл", path, errno);
  return st.st_size;
}

void create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw file_error("Не удалось создать папку", folder, ec.value());
  // create_directories reports success when the last component exists as a file.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) throw file_error("Не удалось создать папку", folder, errno);
  if (!S_ISDIR(st.st_mode)) throw file_error("Не удалось создать папку", folder, ENOTDIR);
}

}  // namespace plimber
