// One writer per archive: every command that changes an archive (its files or its journal) holds
// this lock for its whole run. It is an exclusive flock on ".plimber/lock" (flock reaches NFS as a
// POSIX lock), so it goes with the process: a killed writer never leaves the archive locked.
//
// The holder writes what it is doing and when it began into the lock file; a second writer
// waits a little, then fails with a Russian text naming them. Readers never take it: they may ask
// whether a writer runs (running_writer) without waiting.
//
// Between processes the lock is exclusive. Within one process, acquiring an archive that the
// process already holds shares that hold (the first activity stays): layers that each take the
// lock for their part of a run never wait for themselves.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plimber {

// The writer holding an archive, as its lock file tells.
struct ArchiveWriter {
  std::string activity;                           // empty when the file did not say
  std::chrono::system_clock::time_point started;  // epoch when unknown
};

// ".plimber/lock" below the archive folder (used as given).
std::filesystem::path archive_lock_path(const std::filesystem::path& archive);

// "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания." with the start in
// local time.
std::string archive_busy_text(const ArchiveWriter& writer);

class ArchiveWriterLock {
 public:
  // Takes the lock of `archive`, creating the archive folder and ".plimber" when missing.
  // `activity` is a masculine noun phrase in the nominative ("импорт", "сброс журнала импорта"):
  // the busy text agrees with it. Waits up to `wait` for another writer, then throws
  // plimber::Error with archive_busy_text; throws Error with the system's reason when the lock
  // file cannot be made or locked.
  static ArchiveWriterLock acquire(const std::filesystem::path& archive, std::string_view activity,
                                   std::chrono::milliseconds wait = std::chrono::seconds(2));

  // The activity of the writer holding the archive now, if any. Never waits, creates nothing.
  static std::optional<std::string> running_activity(const std::filesystem::path& archive);
  // The same with its start time.
  static std::optional<ArchiveWriter> running_writer(const std::filesystem::path& archive);

  ArchiveWriterLock(ArchiveWriterLock&&) noexcept;
  ArchiveWriterLock& operator=(ArchiveWriterLock&&) noexcept;
  ~ArchiveWriterLock();

  // Lets the lock go now (the last holder of the process unlocks the file).
  void release();

  struct Hold;

 private:
  explicit ArchiveWriterLock(std::shared_ptr<Hold> hold);
  std::shared_ptr<Hold> hold_;
};

}  // namespace plimber
