// The writer lock on Windows: LockFileEx on the lock file, exclusive, never waiting inside the
// call; the rest as on POSIX systems (archive_lock_posix.cc).
#include <windows.h>

#include <fmt/core.h>

#include <map>
#include <mutex>
#include <thread>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/archive_lock_file.h"
#include "plimber/store/store_files.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kRetryEvery{20};

}  // namespace

// Owns the handle and the byte lock on it; both go when the last shared_ptr does.
struct ArchiveWriterLock::Hold {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring key;  // the lock file's path, links resolved
  ArchiveWriter writer;
  ~Hold();
};

namespace {

// Guards the registry. Its entries are weak, so being listed does not keep an archive locked.
std::mutex registry_mutex;
std::map<std::wstring, std::weak_ptr<ArchiveWriterLock::Hold>>& registry() {
  static std::map<std::wstring, std::weak_ptr<ArchiveWriterLock::Hold>> holds;
  return holds;
}

[[noreturn]] void fail(const fs::path& archive, const std::string& reason) {
  throw Error(fmt::format("Не удалось занять архив {} для записи: {}", printable_path(archive), reason));
}

std::string system_text(DWORD code) { return fmt::format("системная ошибка {}", code); }

// Covers only byte 0: the offset in `at` is zero and the length is 1. Flags of 0 ask for a shared
// lock. False stands for every failure, not just a lock held elsewhere.
bool try_lock(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// The range must be exactly the one try_lock took.
void unlock(HANDLE file) {
  OVERLAPPED at{};
  UnlockFileEx(file, 0, 1, 0, &at);
}

// The record lies after the locked byte range's first byte, which Windows locks against reading.
constexpr LONG kRecordOffset = 1;

// A failed read, such as one starting at or past the end of the file, gives an empty text, which
// parse_lock_record turns into a writer without an activity.
std::string read_record(HANDLE file) {
  std::string text(4096, '\0');
  OVERLAPPED at{};
  at.Offset = kRecordOffset;
  DWORD read = 0;
  if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, &at)) return {};
  text.resize(read);
  return text;
}

void write_record(HANDLE file, const std::string& record) {
  OVERLAPPED at{};
  at.Offset = kRecordOffset;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, &at);
  LARGE_INTEGER end;
  // Cuts off what a longer earlier record left behind: 30 bytes written over 50 end the file at
  // 31, the lock byte included. An empty record leaves just that byte.
  end.QuadPart = kRecordOffset + static_cast<LONGLONG>(record.size());
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
}

// Call with registry_mutex held. The result is null also for an entry whose last owner is gone but
// whose ~Hold has not erased it yet.
std::shared_ptr<ArchiveWriterLock::Hold> own_hold(const std::wstring& key) {
  auto it = registry().find(key);
  return it == registry().end() ? nullptr : it->second.lock();
}

// Sharing is wide open so that other processes can open the file while it is held; exclusion comes
// from the byte lock alone.
HANDLE open_lock_file(const fs::path& file, DWORD access, DWORD disposition) {
  return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Takes registry_mutex, which is not recursive, so the last share must not be dropped by a thread
// already holding it. The entry is erased before the unlock, since after it another thread may
// register a new hold under the same key.
ArchiveWriterLock::Hold::~Hold() {
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    auto it = registry().find(key);
    if (it != registry().end() && it->second.expired()) registry().erase(it);
  }
  // Emptied while still locked; after the unlock this could wipe the next writer's record.
  write_record(file, "");
  unlock(file);
  CloseHandle(file);
}

ArchiveWriterLock ArchiveWriterLock::acquire(const fs::path& archive, std::string_view activity,
                                             std::chrono::milliseconds wait) {
  const fs::path root = resolve_archive_path(archive);
  const fs::path path = archive_lock_path(root);
  const std::wstring key = path.native();
  std::unique_lock<std::mutex> guard(registry_mutex);
  if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));
  // The mutex is not held while folders and the file are made, so the registry is looked up again
  // below.
  guard.unlock();
  if (auto failure = make_folders(path.parent_path())) fail(root, *failure);
  hide_store_folder(path.parent_path());
  const HANDLE file = open_lock_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) fail(root, fmt::format("{}: {}", printable_path(path), system_text(GetLastError())));
  struct Handle {
    HANDLE file;
    bool kept = false;
    ~Handle() {
      if (!kept) CloseHandle(file);
    }
  } handle{file};

  guard.lock();
  if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The lock is tried before the deadline is looked at, so a wait of zero still makes one attempt.
  while (!try_lock(file, LOCKFILE_EXCLUSIVE_LOCK)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) throw Error(archive_busy_text(parse_lock_record(read_record(file))));
    guard.unlock();
    // The last sleep is shortened to end at the deadline: a wait of 50 ms sleeps about 20, 20 and
    // 10.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryEvery, deadline - now));
    guard.lock();
    // The byte may now be locked through another thread's handle. Without this look the process
    // would wait for itself until the deadline.
    if (auto held = own_hold(key)) return ArchiveWriterLock(std::move(held));
  }
  auto hold = std::make_shared<Hold>();
  hold->file = file;
  hold->key = key;
  hold->writer = ArchiveWriter{std::string(activity), std::chrono::system_clock::now()};
  write_record(file, lock_record(activity, hold->writer.started, static_cast<long>(GetCurrentProcessId())));
  // From here ~Hold closes the handle, so the local guard must not.
  handle.kept = true;
  registry()[key] = hold;
  return ArchiveWriterLock(std::move(hold));
}

std::optional<ArchiveWriter> ArchiveWriterLock::running_writer(const fs::path& archive) {
  const fs::path path = archive_lock_path(resolve_archive_path(archive));
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    if (auto held = own_hold(path.native())) return held->writer;
  }
  const HANDLE file = open_lock_file(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<ArchiveWriter> writer;
  // Getting a shared lock proves that no writer holds the byte, so it is given back and the record
  // is not read; whatever text the file has then is stale.
  if (try_lock(file, 0)) {
    unlock(file);
  } else {
    writer = parse_lock_record(read_record(file));
  }
  CloseHandle(file);
  return writer;
}

}  // namespace plimber
