/*
 * Splits a check's findings into changed files to mark and marked files found intact, then writes
 * both lists in one call under the writer lock. Having nothing to record or a journal that cannot
 * be written is settled first, so neither case waits for the lock. The outcome is an enum value,
 * which marks_recorded_line turns into text.
 */
#include "plimber/engine/verify_marks.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "plimber/store/archive_lock.h"
#include "plimber/store/damage_marks.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kActivity = "запись итогов проверки архива";

bool journal_writable(const fs::path& archive) {
  const fs::path store = store_path_for(archive);
  struct statvfs vfs;
  // A failed statvfs decides nothing by itself; the two access checks below then give the answer.
  if (::statvfs(store.parent_path().c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return false;
  return ::access(store.parent_path().c_str(), W_OK) == 0 && ::access(store.c_str(), W_OK) == 0;
}

}  // namespace

MarksRecorded record_verify_findings(const fs::path& archive, const VerifyReport& report) {
  std::vector<DamageMark> damaged;
  for (const VerifyFinding& finding : report.findings)
    if (finding.kind == "changed" && !finding.fingerprint.empty()) damaged.push_back({finding.path, finding.fingerprint});
  const std::map<std::string, std::string> marks = read_damage_marks(archive);
  // Only paths that carry a mark matter here: with no marks and no changed files, 1000 intact
  // paths still give nothing_to_record.
  std::vector<std::string> intact;
  for (const std::string& path : report.intact_paths)
    if (marks.count(path)) intact.push_back(path);
  if (damaged.empty() && intact.empty()) return MarksRecorded::nothing_to_record;
  if (!journal_writable(archive)) return MarksRecorded::read_only;
  try {
    const ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, kActivity);
    record_damage_findings(archive, damaged, intact);
  } catch (const StoreError&) {
    // Must stay ahead of the Error handler, so a journal failure reaches the caller instead of
    // passing for busy.
    throw;
  } catch (const Error&) {
    return MarksRecorded::busy;  // the lock's own busy text would say the same
  }
  return MarksRecorded::recorded;
}

std::string marks_recorded_line(MarksRecorded result) {
  if (result == MarksRecorded::read_only)
    return "Архив только для чтения: находки проверки не записаны в журнал.";
  if (result == MarksRecorded::busy) return "Архив занят другой работой: находки проверки не записаны в журнал.";
  return "";
}

}  // namespace plimber
