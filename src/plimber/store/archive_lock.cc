// The lock's texts and the record its file holds; taking and testing the lock is per system
// (archive_lock_posix.cc).
#include "plimber/store/archive_lock.h"

#include <fmt/core.h>

#include <ctime>

#include "plimber/store/archive_lock_file.h"

namespace plimber {

std::filesystem::path archive_lock_path(const std::filesystem::path& archive) {
  return archive / ".plimber" / "lock";
}

std::string archive_busy_text(const ArchiveWriter& writer) {
  // An empty activity means the record could not be parsed, and then `started` is still the epoch,
  // so no time is shown.
  if (writer.activity.empty()) return "Архив занят другой программой НОЛИКА. Дождитесь окончания её работы.";
  const std::time_t started = std::chrono::system_clock::to_time_t(writer.started);
  std::tm local{};
  localtime_r(&started, &local);
  return fmt::format("Архив занят: сейчас идёт {} (начат в {:02}:{:02}). Дождитесь его окончания.",
                     writer.activity, local.tm_hour, local.tm_min);
}

// The activity must not contain a line break, because parse_lock_record ends it at the first one.
// "импорт" begun 90.7 s after the epoch by process 42 gives "импорт\n90\n42\n".
std::string lock_record(std::string_view activity, std::chrono::system_clock::time_point started, long pid) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();
  return fmt::format("{}\n{}\n{}\n", activity, seconds, pid);
}

ArchiveWriter parse_lock_record(std::string_view text) {
  ArchiveWriter writer;
  const size_t first = text.find('\n');
  if (first == std::string_view::npos) return writer;  // not written out yet
  const size_t second = text.find('\n', first + 1);
  // The second line break proves that the seconds are whole: "импорт\n17145" may be cut inside the
  // number. The process id after it is not read.
  if (second == std::string_view::npos) return writer;
  const std::string seconds(text.substr(first + 1, second - first - 1));
  char* end = nullptr;
  const long long value = std::strtoll(seconds.c_str(), &end, 10);
  // strtoll on an empty text also stops at the terminator, so emptiness needs its own test. The
  // fields are set only after this, so a rejected record leaves both at their defaults.
  if (seconds.empty() || *end != '\0') return writer;
  writer.activity = std::string(text.substr(0, first));
  writer.started = std::chrono::system_clock::time_point(std::chrono::seconds(value));
  return writer;
}

// An empty string differs from nullopt: a writer holds the archive, but its record told nothing.
std::optional<std::string> ArchiveWriterLock::running_activity(const std::filesystem::path& archive) {
  auto writer = running_writer(archive);
  if (!writer) return std::nullopt;
  return writer->activity;
}

ArchiveWriterLock::ArchiveWriterLock(std::shared_ptr<Hold> hold) : hold_(std::move(hold)) {}
ArchiveWriterLock::ArchiveWriterLock(ArchiveWriterLock&&) noexcept = default;
ArchiveWriterLock& ArchiveWriterLock::operator=(ArchiveWriterLock&&) noexcept = default;
ArchiveWriterLock::~ArchiveWriterLock() = default;

// Calling it again does nothing; the file is unlocked by ~Hold once the last share is gone.
void ArchiveWriterLock::release() { hold_.reset(); }

}  // namespace plimber
