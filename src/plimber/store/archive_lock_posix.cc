#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/archive_lock_file.h"
#include "plimber/store/store_files.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kRetryEvery{20};

}  // namespace

// The process's one locked descriptor of an archive's lock file.
struct ArchiveWriterLock::Hold {
  int fd = -1;
  std::string key;  // the lock file's path, links resolved
  pid_t pid = 0;    // a child made by fork inherits the registry, not the hold
  ArchiveWriter writer;
  ~Hold();
};

namespace {

// The holds of this process by lock file, so a nested acquisition shares the outer one. Looked up
// before the file is opened again: where flock is a POSIX lock (NFS), closing any descriptor of
// the file would let the process's lock go.
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<ArchiveWriterLock::Hold>>& registry() {
  static std::map<std::string, std::weak_ptr<ArchiveWriterLock::Hold>> holds;
  return holds;
}

[[noreturn]] void fail(const fs::path& archive, const std::string& reason) {
  throw Error(fmt::format("Не удалось занять архив {} для записи: {}", printable_path(archive), reason));
}

// flock without waiting; false when another holder has it.
bool try_flock(int fd, int operation, const fs::path& archive) {
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    fail(archive, os_error_text(errno));
  }
  return true;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[512];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
    if (text.size() > 4096) break;  // not a record of ours
  }
  return text;
}

// This process's hold of the lock file, if any; the registry mutex is held.
std::shared_ptr<ArchiveWriterLock::Hold> own_hold(const std::string& key) {
  auto it = registry().find(key);
  if (it == registry().end()) return nullptr;
  auto held = it->second.lock();
  return held && held->pid == ::getpid() ? held : nullptr;
}

}  // namespace

ArchiveWriterLock::Hold::~Hold() {
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    auto it = registry().find(key);
    if (it != registry().end() && it->second.expired()) registry().erase(it);
  }
  // Emptied first, so the record never outlives the hold; closing unlocks.
  [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
  ::close(fd);
}

ArchiveWriterLock ArchiveWriterLock::acquire(const fs::path& archive, std::string_view activity,
                                             std::chrono::milliseconds wait) {
  const fs::path root = resolve_archive_path(archive);
  const fs::path file = archive_lock_path(root);
  const std::string key = file.native();
  std::unique_lock<std::mutex> guard(registry_mutex);
  if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));
  guard.unlock();

  if (auto failure = make_folders(file.parent_path())) fail(root, *failure);
  hide_store_folder(file.parent_path());
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(root, fmt::format("{}: {}", printable_path(file), os_error_text(errno)));
  // Closed unless a new hold takes it over.
  struct Descriptor {
    int fd;
    bool kept = false;
    ~Descriptor() {
      if (!kept) ::close(fd);
    }
  } descriptor{fd};

  guard.lock();
  if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));  // another thread was first

  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!try_flock(fd, LOCK_EX, root)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) throw Error(archive_busy_text(parse_lock_record(read_all(fd))));
    // Other threads of this process may look at the registry meanwhile.
    guard.unlock();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryEvery, deadline - now));
    guard.lock();
    if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));
  }

  auto hold = std::make_shared<Hold>();
  hold->fd = fd;
  hold->key = key;
  hold->pid = ::getpid();
  hold->writer = ArchiveWriter{std::string(activity), std::chrono::system_clock::now()};
  const std::string record = lock_record(activity, hold->writer.started, static_cast<long>(::getpid()));
  // The record is for the busy text of others; a failure to write it leaves the lock held.
  [[maybe_unused]] const bool written =
      ::ftruncate(fd, 0) == 0 && ::pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size());
  descriptor.kept = true;
  registry()[key] = hold;
  guard.unlock();
  return ArchiveWriterLock(std::move(hold));
}

std::optional<ArchiveWriter> ArchiveWriterLock::running_writer(const fs::path& archive) {
  const fs::path file = archive_lock_path(resolve_archive_path(archive));
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    if (auto held = own_hold(file.native())) return held->writer;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // never taken (or unreadable: nothing to tell)
  const UniqueFd owned(fd);
  // A shared lock taken and let go at once: granted only while no writer holds the file.
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::nullopt;
    return parse_lock_record(read_all(fd));
  }
  ::flock(fd, LOCK_UN);
  return std::nullopt;
}

}  // namespace plimber
