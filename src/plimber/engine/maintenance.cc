#include "plimber/engine/maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plimber/common/paths.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/source_walk.h"
#include "plimber/media/capture_date.h"
#include "plimber/media/file_name_date.h"
#include "plimber/media/media_file.h"
#include "plimber/media/sidecar_dates.h"
#include "plimber/store/archive_file_info.h"
#include "plimber/store/import_store.h"
#include "plimber/store/journal_contents.h"
#include "plimber/store/journal_soundness.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

bool inside_store_folder(const fs::path& path, const fs::path& archive) {
  const auto relative = relative_inside(path, archive);
  if (!relative) return false;
  for (const fs::path& component : *relative)
    if (component == ".plimber") return true;
  return false;
}

void require_archive_folder(const fs::path& archive_root) {
  std::error_code ec;
  if (!fs::is_directory(archive_root, ec)) throw Error("Папка архива не найдена: " + path_text(archive_root));
}

// Whether a re-sort may move a file by `date`. Sidecars stay in the source, so a file dated by one
// at its import is kept where it is unless the file itself carries a date in its metadata; without
// any date of its own a file keeps its day (an archive copy's modification time knows no better).
bool date_outranks_its_import(const fs::path& archive, const fs::path& path, const CaptureDate& date) {
  if (date.label == kModificationTimeLabel) return false;
  if (date.label != kFileNameLabel) return true;
  const auto known = read_archive_file_info(archive, path);
  return !(known && known->date_source &&
           (*known->date_source == kXmpSidecarLabel || *known->date_source == kTakeoutLabel));
}

}  // namespace

ImportSummary resort_archive(const Host& host, const fs::path& archive) {
  const fs::path archive_root = resolve_archive_path(archive);
  require_archive_folder(archive_root);
  // A damaged journal is refused before anything moves; a sound one follows every move.
  require_journal_to_write(archive_root);
  JournalMoves journal(archive_root);
  ImportSummary summary;
  // The whole listing is taken before anything moves, so a moved file is never met twice.
  const std::vector<TreeEntry> entries = list_tree(archive_root);
  for (const TreeEntry& entry : entries) {
    const fs::path path(entry.path);
    if (!entry.is_file || inside_store_folder(path, archive_root)) continue;
    if (is_partial_name(path.filename().native())) continue;
    ++summary.total_seen;
    const auto kind = classify_file(path);
    if (should_ignore(path) || !kind) {
      ++summary.ignored;
      continue;
    }
    ++summary.media_found;
    const CaptureDate date = media_created_at(host, path);
    if (!date_outranks_its_import(archive_root, path, date)) continue;
    MediaFile media{path.native(), *kind, 0, date.time, date.label};
    const fs::path place =
        archive_root / media.year_folder() / media.month_folder() / media.day_folder() / path.filename();
    if (resolve_path(path) == resolve_path(place)) continue;

    const ContentHash hash = hash_file(path);
    const Landing landing = choose_destination(place, hash.size, hash.sha256);
    create_folders(landing.path.parent_path());
    move_into_place(path, landing.path, landing.same_content);
    journal.moved(path_text(path), path_text(landing.path));
    ++summary.imported;
  }
  return summary;
}

fs::path reset_import_journal(const fs::path& archive) {
  const fs::path archive_root = resolve_archive_path(archive);
  require_archive_folder(archive_root);
  const fs::path store = store_path_for(archive_root);
  // The rollback journal and WAL files belong to the old database: left behind, SQLite would
  // apply them to the new empty one.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path file = store;
    file += suffix;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      throw file_error("Не удалось удалить журнал импорта", file, errno);
  }
  return store;
}

}  // namespace plimber
