#include "plimber/engine/maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "plimber/common/paths.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/item_landing.h"
#include "plimber/engine/source_walk.h"
#include "plimber/media/capture_date.h"
#include "plimber/media/file_name_date.h"
#include "plimber/media/media_file.h"
#include "plimber/media/media_item.h"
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

// Whether a re-sort may move a file by `date`. Takeout's JSON stays in the source (and so did an
// XMP sidecar before sidecars travelled with their item), so a file dated by one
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
  std::map<std::string, std::vector<size_t>> folders;  // the files of each folder, in walk order
  for (size_t i = 0; i < entries.size(); ++i) {
    const TreeEntry& entry = entries[i];
    const fs::path path(entry.path);
    if (!entry.is_file || inside_store_folder(path, archive_root)) continue;
    if (is_partial_name(path.filename().native())) continue;
    ++summary.total_seen;
    folders[path.parent_path().native()].push_back(i);
  }
  // An item moves whole, to its primary's day, under one number.
  for (const auto& [folder, indices] : folders) {
    std::vector<std::string> names;
    for (size_t i : indices) names.push_back(fs::path(entries[i].path).filename().native());
    const std::vector<std::string_view> views(names.begin(), names.end());
    size_t members = 0;
    for (const MediaItem& item : group_items(views)) {
      members += item.files.size();
      summary.media_found += static_cast<int64_t>(item.files.size());
      const fs::path primary = fs::path(folder) / names[item.primary()];
      const CaptureDate date = media_created_at(host, primary);
      if (!date_outranks_its_import(archive_root, primary, date)) continue;
      MediaFile media{primary.native(), "", 0, date.time, date.label};
      const fs::path day = archive_root / media.year_folder() / media.month_folder() / media.day_folder();
      if (resolve_path(fs::path(folder)) == resolve_path(day)) continue;

      std::vector<ItemFileToLand> files;
      for (const ItemFile& file : item.files) {
        const ContentHash hash = hash_file(fs::path(folder) / names[file.index]);
        files.push_back(ItemFileToLand{day / names[file.index], hash.size, hash.sha256});
      }
      const std::vector<Landing> landings =
          files.size() == 1 ? std::vector<Landing>{choose_destination(files[0].planned, files[0].size, files[0].sha256)}
                            : choose_item_destinations(files);
      create_folders(day);
      for (size_t k = 0; k < item.files.size(); ++k) {
        const fs::path from = fs::path(folder) / names[item.files[k].index];
        move_into_place(from, landings[k].path, landings[k].same_content);
        journal.moved(path_text(from), path_text(landings[k].path));
        ++summary.imported;
      }
    }
    summary.ignored += static_cast<int64_t>(indices.size() - members);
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
