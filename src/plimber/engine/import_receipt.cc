/*
 * Gives each file of one import session a verdict in stages. Journal rows, or the device listing
 * when there is one, first become entries that carry either a reason or a content to check.
 * Entries still without a reason are then looked up in the main archive and in every backup of the
 * session, which yields a list of copies to read. Those copies are hashed from the disk, and the
 * results split the entries into the two lists of the receipt. Throughout, an empty reason means
 * "still passing", and the first reason set is the one reported.
 */
#include "plimber/engine/import_receipt.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/disk_hash.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/engine/source_key.h"
#include "plimber/engine/trusted_copies.h"
#include "plimber/store/device_file_key.h"
#include "plimber/store/import_store.h"
#include "plimber/store/recorded_contents.h"
#include "plimber/store/session_backups.h"
#include "plimber/store/source_listings.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// An archive (the main one or a backup) as the receipt reads it.
struct CheckedArchive {
  fs::path root;
  std::unique_ptr<ImportStore> store;
  // Built from *store, so it is declared after it: members are destroyed in reverse order, and
  // this one goes before the store does.
  std::unique_ptr<TrustedCopies> trusted;
};

// Throws Error when the archive cannot be opened; make_receipt lets that through for the main
// archive and turns it into a null entry for a backup.
std::unique_ptr<CheckedArchive> open_checked(const fs::path& root) {
  auto archive = std::make_unique<CheckedArchive>();
  archive->root = root;
  StoreOptions options;
  options.read_only = true;
  archive->store = std::make_unique<ImportStore>(root, options);
  archive->trusted = std::make_unique<TrustedCopies>(*archive->store, root);
  return archive;
}

std::string lower_extension(const std::string& path) { return to_lower_unicode(fs::path(path).extension().string()); }

// A HEIC whose archive copy is the JPEG made from it: the original itself is nowhere.
bool converted(const std::string& source, const std::string& dest) {
  // Lower-casing keeps a mere change of case from counting: "a.HEIC" kept as "a.heic" is not
  // converted, "a.HEIC" kept as "a.jpg" is.
  const std::string from = lower_extension(source), to = lower_extension(dest);
  return (from == ".heic" || from == ".heif") && to != from;
}

// One source file on its way to a verdict: a reason already, or a content to check.
struct Entry {
  ReceiptFile file;
  // The fingerprint finds the copy in a journal; sha256 is what the bytes on disk must hash to.
  // Both stay empty when a reason is already set.
  std::string fingerprint, sha256;
};

// Called only for outcomes other than downloaded and known, which make_receipt settles itself; an
// outcome not named here falls to the last text.
std::string reason_of_listing(const ListedSourceFile& listed) {
  const std::string outcome = listed.outcome;
  if (outcome == listed_outcome::failed)
    return listed.detail.empty() ? "не удалось скачать" : "не удалось скачать: " + listed.detail;
  if (outcome == listed_outcome::media_choice) return "пропущен выбором медиа";
  if (outcome == listed_outcome::not_media) return "не фото и не видео";
  return "не скачан";
}

std::string reason_of_status(const std::string& status) {
  if (status == "failed" || status == "error") return "не удалось импортировать";
  if (status == "skipped") return "пропущен";
  return "не импортирован (" + status + ")";
}

// Where the copy is to be read, and what it must hash to.
struct CopyCheck {
  std::string path, sha256;
};

}  // namespace

fs::path receipt_file(const fs::path& archive_root, int64_t session) {
  return archive_root / ".plimber" / "receipts" / (std::to_string(session) + ".json");
}

Receipt make_receipt(const fs::path& archive, int64_t session, const ProgressCallback& progress) {
  const fs::path root = resolve_archive_path(archive);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));
  const std::string unknown = "Импорт №" + std::to_string(session) + " не найден в журнале архива.";
  // Tested before opening, so an archive folder without a journal gives the same message as a
  // session number the journal does not have.
  if (!fs::is_regular_file(store_path_for(root), ec)) throw Error(unknown);
  std::unique_ptr<CheckedArchive> main = open_checked(root);

  Receipt receipt;
  receipt.session = session;
  std::optional<ImportSession> found;
  for (const ImportSession& s : main->store->list_sessions(-1))
    if (s.id == session) found = s;
  if (!found) throw Error(unknown);
  receipt.source_type = found->source_type;
  receipt.source_path = found->source_path;
  receipt.started_at = found->started_at;

  std::vector<std::unique_ptr<CheckedArchive>> backups;
  for (const SessionBackup& backup : read_session_backups(root, session)) {
    receipt.backups.push_back(backup.backup_path);
    try {
      backups.push_back(open_checked(fs::path(backup.backup_path)));
    } catch (const Error&) {
      // The null keeps backups[b] in step with receipt.backups[b], whose path later names the
      // backup in a reason.
      backups.push_back(nullptr);  // the drive is not there: nothing on it counts
    }
  }

  const std::vector<ImportSessionFile> rows = main->store->list_session_files(session, -1);
  const std::vector<ListedSourceFile> listing = read_source_listing(root, session);
  std::vector<Entry> entries;
  // The caller supplies the file, so a device session reports the path and size from the listing
  // while status and hash come from the row.
  auto from_row = [&](const ImportSessionFile& row, ReceiptFile file) {
    Entry entry{std::move(file), "", ""};
    // A duplicate goes on to the content check like an imported file: its content should already
    // be in the archive, and the lookup by fingerprint decides whether it is.
    if (row.status != "imported" && row.status != "duplicate") {
      entry.file.reason = reason_of_status(row.status);
    } else if (row.status == "imported" && converted(row.source_path, row.dest_path)) {
      entry.file.reason = "в архиве только копия в JPEG";
    } else {
      entry.fingerprint = make_fingerprint(entry.file.size, row.sha256);
      entry.sha256 = row.sha256;
    }
    entries.push_back(std::move(entry));
  };
  if (listing.empty()) {
    for (const ImportSessionFile& row : rows) from_row(row, ReceiptFile{row.source_path, row.size, "", ""});
  } else {
    // The session's rows name the staged copies: by their path below the staging folder, which
    // is the device path without its leading slash, below the phone's own folder when it names
    // itself.
    std::map<std::string, const ImportSessionFile*> staged;
    // With staging folder "/s", the row "/s/DCIM/a.jpg" gets the key "DCIM/a.jpg"; "/s/<phone
    // folder>/DCIM/a.jpg" gets the same key once the phone's folder is taken off.
    const fs::path staging(found->staging_path);
    for (const ImportSessionFile& row : rows) {
      std::optional<fs::path> relative = relative_inside(fs::path(row.source_path), staging);
      // Rows from outside the staging folder cannot match a listed file. The begin/end test also
      // guards the dereference of begin() below, which an empty path does not allow.
      if (!relative || relative->begin() == relative->end()) continue;
      if (identity_of_device_folder(path_text(*relative->begin())))
        relative = relative->lexically_relative(*relative->begin());
      // The map points into rows, which is const and outlives it.
      staged[relative->generic_string()] = &row;
    }
    const std::string type = stable_source_type(found->source_type);
    for (const ListedSourceFile& listed : listing) {
      std::string relative = listed.path;
      // Brings the device path to the form of the staged keys: "/DCIM/a.jpg" becomes "DCIM/a.jpg".
      relative.erase(0, relative.find_first_not_of('/'));
      ReceiptFile file{listed.path, listed.size, "", ""};
      if (listed.outcome == listed_outcome::downloaded) {
        auto row = staged.find(relative);
        if (row == staged.end()) {
          file.reason = "скачан, но не импортирован";
          entries.push_back({std::move(file), "", ""});
        } else {
          from_row(*row->second, std::move(file));
        }
      } else if (listed.outcome == listed_outcome::known) {
        // A known file was not downloaded this time, so it has no staged copy to match; its
        // content is found through the key of an earlier import. With a device identity the key
        // uses the full listed path and the mtime, without one only the relative path and size.
        const std::string key =
            listed.device.empty()
                ? source_key_text(relative, listed.size)
                : device_file_key_text(DeviceFileKey{listed.device, listed.path, listed.size, listed.mtime});
        const std::optional<std::string> fingerprint = fingerprint_of_source_key(root, type, key);
        if (!fingerprint) file.reason = "не скачан: в журнале архива его нет";
        // The hash is the part after the colon: "12:ab" gives "ab".
        const std::string sha = fingerprint ? fingerprint->substr(fingerprint->find(':') + 1) : "";
        entries.push_back({std::move(file), fingerprint.value_or(""), sha});
      } else {
        file.reason = reason_of_listing(listed);
        entries.push_back({std::move(file), "", ""});
      }
    }
  }

  // Every copy to read: the archive's, then each backup's, each path once.
  std::vector<CopyCheck> checks;
  std::map<std::string, size_t> check_of;
  auto plan_check = [&](const std::string& path, const std::string& sha) {
    // checks.size() is the index the new element will get, so it must be read before push_back.
    // Source files that share one copy share one check, and the copy is read once.
    if (check_of.emplace(path, checks.size()).second) checks.push_back({path, sha});
  };
  struct Verdict {
    std::vector<std::string> copies;  // the archive's first, then the backups'
  };
  // Runs parallel to entries: verdicts[i] belongs to entries[i].
  std::vector<Verdict> verdicts(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (!entry.file.reason.empty()) continue;
    // This stage asks only what the journal and TrustedCopies say; the bytes are read further
    // down, after all copies are known.
    const CopyTrust trust = main->trusted->check(entry.fingerprint);
    if (trust.state == CopyState::unknown) entry.file.reason = "нет в журнале архива";
    else if (trust.state == CopyState::missing) entry.file.reason = "копии в архиве нет";
    else if (trust.state == CopyState::damaged) entry.file.reason = "копия в архиве повреждена";
    if (!entry.file.reason.empty()) continue;
    entry.file.archive_path = trust.path;
    plan_check(trust.path, entry.sha256);
    verdicts[i].copies.push_back(trust.path);
    // The loop condition ends the search at the first backup that fails, so only that one is
    // named. An entry that leaves with no reason therefore has exactly one copy per backup, in
    // backup order.
    for (size_t b = 0; b < backups.size() && entry.file.reason.empty(); ++b) {
      const CopyTrust copy = backups[b] ? backups[b]->trusted->check(entry.fingerprint) : CopyTrust{};
      if (copy.state != CopyState::trusted) {
        entry.file.reason = "нет целой копии в резервной копии " + receipt.backups[b];
        continue;
      }
      plan_check(copy.path, entry.sha256);
      verdicts[i].copies.push_back(copy.path);
    }
  }

  if (progress) progress("Проверяю копии на диске: " + std::to_string(checks.size()) + " файлов");
  // Once per file system, so that every cached page can be dropped and read from the disk.
  flush_file_system(root);
  for (const auto& backup : backups)
    if (backup) flush_file_system(backup->root);
  // Filled by this thread alone from the values taken below. vector<bool> packs neighbours into
  // shared words, so the hashing callbacks return their result instead of writing here.
  std::vector<bool> intact(checks.size(), false);
  {
    // hardware_concurrency() may return 0 when the count is not known; max keeps at least one.
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    OrderedPrefetch<bool> hashes(checks.size(), cores, 4 * cores, [&](size_t n) {
      try {
        return hash_from_disk(checks[n].path).sha256 == checks[n].sha256;
      } catch (const Error&) {
        // A copy that cannot be read counts as not intact, so one bad file costs its own verdict
        // and not the whole receipt.
        return false;
      }
    });
    for (size_t n = 0; n < checks.size(); ++n) {
      intact[n] = hashes.take(n);
      if ((n + 1) % 1000 == 0 && progress)
        progress("Проверено на диске: " + std::to_string(n + 1) + "/" + std::to_string(checks.size()));
    }
  }

  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (entry.file.reason.empty()) {
      for (size_t c = 0; c < verdicts[i].copies.size(); ++c) {
        // Each path in copies went through plan_check first, so operator[] finds an existing key
        // and never inserts index 0 by accident.
        if (intact[check_of[verdicts[i].copies[c]]]) continue;
        // Position 0 is the archive's copy and position c is backup c - 1: with two backups, a
        // failure at c = 2 names receipt.backups[1].
        entry.file.reason = c == 0 ? "копия в архиве повреждена"
                                   : "копия в резервной копии повреждена: " + receipt.backups[c - 1];
        break;
      }
    }
    (entry.file.reason.empty() ? receipt.safe : receipt.not_safe).push_back(std::move(entry.file));
  }
  return receipt;
}

}  // namespace plimber
