/*
 * Restores archive files that the journal lists but that are missing or damaged, taking good
 * copies from another folder. The journal gives the list of wanted rows; a map from fingerprint to
 * row then shrinks as two searches fill in where a copy was found, first through the source's own
 * journal, then by walking its files. Only after both searches is anything copied, each file
 * verified under a temporary name before it takes its place. What was not found or did not verify
 * is reported back.
 */
#include "plimber/engine/archive_repair.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>

#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/damaged_copies.h"
#include "plimber/engine/day_folders.h"
#include "plimber/engine/disk_hash.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/trusted_copies.h"
#include "plimber/store/damage_marks.h"
#include "plimber/store/import_store.h"
#include "plimber/store/recorded_contents.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// One row to repair. trust.path is where the copy belongs in the archive, and found stays empty
// until a search locates a good source for it.
struct Wanted {
  RecordedContent row;
  CopyTrust trust;
  std::string relative;
  std::optional<fs::path> found;
};

void report(const ProgressCallback& progress, const std::string& line) {
  if (progress) progress(line);
}

bool holds_source_content(const RecordedContent& row) {
  return row.fingerprint == make_fingerprint(row.size, row.sha256);
}

// Gives -1 for a missing path, a link or anything else not a regular file, which can't equal a
// recorded size.
int64_t regular_size(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// Candidates from a backup archive's journal, each re-hashed before it counts.
void find_in_backup_journal(const fs::path& from, std::map<std::string, Wanted*>& open) {
  std::error_code ec;
  if (!fs::is_regular_file(store_path_for(from), ec)) return;
  ImportStore store(from, StoreOptions{std::nullopt, true});
  TrustedCopies copies(store, from);
  for (auto it = open.begin(); it != open.end();) {
    Wanted& wanted = *it->second;
    const CopyTrust trust = copies.check(wanted.row.fingerprint);
    bool good = trust.state == CopyState::trusted && regular_size(trust.path) == wanted.row.size;
    // Only a row whose fingerprint is built from its own size and SHA-256 can be checked by hash;
    // for any other, the journal's trusted state and the matching size decide.
    if (good && holds_source_content(wanted.row)) {
      try {
        good = hash_file(trust.path).sha256 == wanted.row.sha256;
      } catch (const Error&) {
        good = false;
      }
    }
    if (good) {
      wanted.found = fs::path(trust.path);
      it = open.erase(it);
    } else {
      ++it;
    }
  }
}

// Any folder: files of a wanted size hashed, links never followed, ".plimber" and the archive
// itself left out.
void find_in_folder(const fs::path& from, const fs::path& archive_root, std::map<std::string, Wanted*>& open) {
  // Sizes are a cheap filter before hashing: with 100 and 200 wanted, a file of 150 bytes is never
  // read. Rows that don't hold source content are left out, since a file's hash can't be matched
  // to their fingerprint.
  std::set<int64_t> sizes;
  for (const auto& [fingerprint, wanted] : open)
    if (holds_source_content(wanted->row)) sizes.insert(wanted->row.size);
  if (sizes.empty()) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec), end;
  // The increment overwrites ec, so an error while examining one entry skips just that entry,
  // while a failed step ends the walk.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      if (entry.path().filename() == ".plimber" || is_same_or_inside(entry.path(), archive_root))
        it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    const int64_t size = static_cast<int64_t>(entry.file_size(ec));
    if (ec || !sizes.count(size)) continue;
    ContentHash hash;
    try {
      hash = hash_file(entry.path());
    } catch (const Error&) {
      continue;
    }
    // The first match wins: erasing it from the map means later duplicates in the folder are
    // ignored.
    auto match = open.find(make_fingerprint(hash.size, hash.sha256));
    if (match == open.end() || !holds_source_content(match->second->row)) continue;
    match->second->found = entry.path();
    open.erase(match);
    if (open.empty()) return;
  }
}

// The good copy into place; false (with a line) when it did not read back as expected.
bool restore(const fs::path& archive_root, DayFolders& folders, Wanted& wanted, const ProgressCallback& progress) {
  const fs::path target = wanted.trust.path;
  folders.prepare(target.parent_path());
  PartialFile copy = copy_to_partial(*wanted.found, target);
  copy.flush();
  const ContentHash back = hash_from_disk(copy.path());  // the writing descriptor is write-only
  if (back.size != wanted.row.size || (holds_source_content(wanted.row) && back.sha256 != wanted.row.sha256)) {
    report(progress, "Копия не совпала после записи, пропускаю: " + printable_text(wanted.relative));
    return false;
  }
  // The damaged file gives up its name only now, once the new copy has read back correctly; a
  // failed check above leaves it where it was.
  if (entry_exists(target)) set_aside_damaged(archive_root, target);
  copy.commit(false);
  // The new name is flushed before the mark is cleared, so that a power cut doesn't leave the mark
  // gone and the rename lost.
  flush_folder(target.parent_path());
  clear_damage_mark(archive_root, path_text(target));
  return true;
}

}  // namespace

RepairReport repair_archive(const fs::path& archive, const fs::path& from, const ProgressCallback& progress) {
  const fs::path root = resolve_archive_path(archive);
  const fs::path source = resolve_archive_path(from);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));
  if (!fs::is_directory(source, ec)) throw Error("Папка не найдена: " + path_text(source));
  // Only this direction is refused. An archive lying inside the source folder is allowed, because
  // the folder walk skips it.
  if (is_same_or_inside(source, root))
    throw Error("Папка для восстановления находится внутри архива: " + path_text(source));

  RepairReport result;
  std::vector<Wanted> wanted;
  {
    ImportStore store(root);
    TrustedCopies copies(store, root);
    for (RecordedContent& row : read_recorded_contents(root)) {
      const CopyTrust trust = copies.check(row.fingerprint);
      if (trust.state != CopyState::missing && trust.state != CopyState::damaged) continue;
      const std::optional<fs::path> relative = relative_inside(fs::path(trust.path), root);
      // A recorded path leading out of the archive is dropped here, so nothing is ever restored
      // outside the root.
      if (!relative) continue;
      wanted.push_back({std::move(row), trust, relative->generic_string(), std::nullopt});
    }
  }
  result.wanted = static_cast<int64_t>(wanted.size());
  if (wanted.empty()) {
    report(progress, "Восстанавливать нечего: все файлы из журнала на месте.");
    return result;
  }
  report(progress, "Нужно восстановить: " + std::to_string(wanted.size()) + ". Ищу в папке " + printable_path(source));
  std::map<std::string, Wanted*> open;
  // The map holds pointers into wanted, so the vector must not grow or be reordered until the
  // searches are done.
  for (Wanted& w : wanted) open[w.row.fingerprint] = &w;
  find_in_backup_journal(source, open);
  if (!open.empty()) find_in_folder(source, root, open);

  DayFolders folders(root);
  size_t done = 0;
  for (Wanted& w : wanted) {
    ++done;
    // A copy that fails its check lands in not_found too, while an Error thrown by restore ends
    // the whole repair. done counts rows tried, not restored: if the first two of five have no
    // source, the third reports 3/5.
    if (w.found && restore(root, folders, w, progress)) {
      result.restored.push_back(w.relative);
      report(progress, "Восстановлено (" + std::to_string(done) + "/" + std::to_string(wanted.size()) +
                           "): " + printable_text(w.relative));
    } else {
      result.not_found.push_back(w.relative);
    }
  }
  return result;
}

}  // namespace plimber
