#include "plimber/engine/archive_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <thread>
#include <algorithm>

#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/damaged_copies.h"
#include "plimber/engine/day_folders.h"
#include "plimber/engine/disk_hash.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/formatting.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/engine/journal_paths.h"
#include "plimber/engine/trusted_copies.h"
#include "plimber/media/media_file.h"
#include "plimber/store/damage_marks.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBatchFiles = 256;
constexpr int64_t kBatchBytes = 256 * 1048576;

void report(const BackupOptions& options, const std::string& line) {
  if (options.progress) options.progress(line);
}

// A row whose archive copy is the imported content itself (not a JPEG made from a HEIC).
bool holds_source_content(const RecordedContent& row) {
  return row.fingerprint == make_fingerprint(row.size, row.sha256);
}

struct Pending {
  const RecordedContent* row = nullptr;
  std::string relative;
  fs::path landing;
  std::optional<PartialFile> content;  // absent: the landing holds this content already
};

class BackupRun {
 public:
  BackupRun(const fs::path& archive_root, const fs::path& backup_root, const BackupOptions& options, int64_t total)
      : archive_root_(archive_root),
        backup_root_(backup_root),
        options_(options),
        store_(backup_root),
        trusted_(store_, backup_root),
        folders_(backup_root),
        total_(total) {
    session_ = store_.create_session("backup", path_text(archive_root), path_text(backup_root));
  }

  // Queues one content, flushing the batch when it is full; a failure ends the backup
  // (outcome().failure).
  void add(const RecordedContent& row, const std::string& relative) {
    const CopyTrust trust = trusted_.check(row.fingerprint);
    if (trust.state == CopyState::trusted) {
      ++outcome_.present;
      ++done_;
      return;
    }
    struct stat st;
    if (::lstat(row.dest_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != row.size) {
      outcome_.damaged_in_archive.push_back(relative);  // gone from the archive, or not as recorded
      return;
    }
    bool queued = false;
    try {
      const fs::path target = backup_root_ / relative;
      folders_.prepare(target.parent_path());
      if (trust.state == CopyState::damaged && entry_exists(trust.path)) {
        set_aside_damaged(backup_root_, trust.path);
        clear_damage_mark(backup_root_, trust.path);
      }
      Pending pending{&row, relative, {}, {}};
      const std::string expected = expected_hash(row);
      const Landing landing = choose_destination(target, row.size, expected, claimed_);
      pending.landing = landing.path;
      if (!landing.same_content) {
        pending.content.emplace(copy_to_partial(fs::path(row.dest_path), landing.path));
        batch_bytes_ += row.size;
      }
      claimed_[landing.path] = expected;
      batch_.push_back(std::move(pending));
      queued = true;
      if (batch_.size() >= kBatchFiles || batch_bytes_ >= kBatchBytes) flush_batch();
    } catch (const Error& failure) {
      fail(failure.what());
      if (!queued) outcome_.lacking.push_back(relative);  // else listed with its batch
    }
  }

  BackupOutcome finish(const std::vector<std::string>& never_tried) {
    if (outcome_.failure.empty()) {
      try {
        flush_batch();
      } catch (const Error& failure) {
        fail(failure.what());
      }
    }
    outcome_.lacking.insert(outcome_.lacking.end(), never_tried.begin(), never_tried.end());
    try {
      make_durable({}, renamed_folders_, backup_root_);
    } catch (const Error& failure) {
      if (outcome_.failure.empty()) outcome_.failure = failure.what();
    }
    try {
      ImportSummary summary;
      summary.media_found = summary.new_files = outcome_.copied + outcome_.present;
      summary.imported = outcome_.copied;
      summary.duplicates = outcome_.present;
      store_.finish_session(session_, outcome_.failure.empty() ? "completed" : "error", summary, outcome_.failure);
    } catch (const Error&) {
      // A lost drive cannot take the session's end either; its files are what counts.
    }
    return std::move(outcome_);
  }

  BackupOutcome& outcome() { return outcome_; }

 private:
  // What the copy must read back as: the journal's hash, or for a converted file the archive
  // copy's own.
  std::string expected_hash(const RecordedContent& row) {
    return holds_source_content(row) ? row.sha256 : hash_file(row.dest_path).sha256;
  }

  void fail(const std::string& text) {
    if (outcome_.failure.empty()) outcome_.failure = text;
    for (Pending& pending : batch_) outcome_.lacking.push_back(pending.relative);
    batch_.clear();
    claimed_.clear();
  }

  void flush_batch() {
    if (batch_.empty()) return;
    std::vector<PartialFile*> files;
    for (Pending& pending : batch_)
      if (pending.content) files.push_back(&*pending.content);
    make_durable(files, {}, backup_root_);
    // Read back from the disk, on several threads: a copy is trusted only as it will be read
    // later. Each by its own descriptor: the one being written is write-only.
    std::vector<size_t> written;
    for (size_t i = 0; i < batch_.size(); ++i)
      if (batch_[i].content && options_.read_back) written.push_back(i);
    const size_t threads = std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    OrderedPrefetch<ContentHash> read_back(written.size(), threads, 2 * threads, [&](size_t k) {
      return hash_from_disk(batch_[written[k]].content->path());
    });
    size_t next_read = 0;
    std::vector<Pending> ready;
    for (Pending& pending : batch_) {
      if (pending.content && options_.read_back) {
        const ContentHash back = read_back.take(next_read++);
        const std::string expected = expected_hash(*pending.row);
        if (back.sha256 != expected || back.size != pending.row->size) {
          if (hash_file(pending.row->dest_path).sha256 != expected || !holds_source_content(*pending.row)) {
            // The archive's own copy has changed since it was recorded: backing it up would
            // spread the damage.
            outcome_.damaged_in_archive.push_back(pending.relative);
            pending.content.reset();
            claimed_.erase(pending.landing);
            continue;
          }
          throw Error("Копия в резервной копии не совпала с архивом после записи: " + printable_path(pending.landing));
        }
      }
      ready.push_back(std::move(pending));
    }
    batch_.clear();
    for (Pending& pending : ready) {
      if (pending.content) pending.content->commit_as(pending.landing, false);
      renamed_folders_.insert(pending.landing.parent_path());
    }
    // The names become durable with the next batch's flush or at the end of the run. A row
    // recorded before its name is durable is harmless: after a power cut the copy counts as
    // missing (trusted_copies.h) and the next run copies it again.
    {
      ImportStore::Batch rows(store_);
      for (const Pending& pending : ready) {
        const RecordedContent& row = *pending.row;
        const std::string dest = path_text(pending.landing);
        store_.record(row.fingerprint, row.source_path, dest, row.size, row.sha256);
        store_.record_session_file(session_, row.dest_path, dest, path_text(pending.landing.filename()),
                                   classify_file(pending.landing).value_or("photo"), "imported", "", "", row.size,
                                   row.sha256);
      }
      rows.commit();
    }
    for (const Pending& pending : ready) {
      if (pending.content) {
        ++outcome_.copied;
        outcome_.bytes += pending.row->size;
      } else {
        ++outcome_.present;
      }
      ++done_;
    }
    claimed_.clear();
    batch_bytes_ = 0;
    report(options_, "Резервная копия: " + std::to_string(done_) + "/" + std::to_string(total_) +
                         " файлов, скопировано " + format_size(outcome_.bytes));
  }

  fs::path archive_root_, backup_root_;
  const BackupOptions& options_;
  ImportStore store_;
  TrustedCopies trusted_;
  DayFolders folders_;
  int64_t session_ = 0;
  int64_t total_ = 0;
  int64_t done_ = 0;
  std::vector<Pending> batch_;
  int64_t batch_bytes_ = 0;
  ClaimedNames claimed_;
  std::set<fs::path> renamed_folders_;  // their new names not yet made durable
  BackupOutcome outcome_;
};

}  // namespace

std::string backup_unavailable_text(const fs::path& backup) {
  return "Резервная копия недоступна: " + path_text(backup) +
         ". Подключите диск или выключите резервную копию в настройках.";
}

void check_backup_available(const fs::path& backup) {
  std::error_code ec;
  if (!fs::is_directory(backup, ec)) throw Error(backup_unavailable_text(backup));
  // Permission bits say little on FAT, network shares or a read-only mount: a real file tells.
  std::string probe = (backup / ".nolika-backup-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) throw Error(backup_unavailable_text(backup));
  ::close(fd);
  ::unlink(probe.c_str());
}

BackupOutcome copy_into_backup(const fs::path& archive_root, const fs::path& backup_root,
                               const std::vector<RecordedContent>& files, const BackupOptions& options) {
  // Paths stored under the archive folder of an earlier day are read below today's; a row that
  // leads out of the archive is never read.
  std::vector<std::string> roots;
  {
    StoreOptions read_only;
    read_only.read_only = true;
    for (const ImportSession& session : ImportStore(archive_root, read_only).list_sessions(-1))
      roots.push_back(session.archive_path);
  }
  const JournalPaths paths(archive_root, std::move(roots));
  ResolvedFolders folders(archive_root);
  std::vector<RecordedContent> rows(files);
  BackupRun run(archive_root, backup_root, options, static_cast<int64_t>(rows.size()));
  std::vector<std::string> never_tried;
  for (RecordedContent& row : rows) {
    row.dest_path = paths.current(row.dest_path);
    const std::optional<fs::path> relative = relative_inside(fs::path(row.dest_path), archive_root);
    if (!relative || !paths.inside_archive(row.dest_path) || !folders.inside(row.dest_path)) {
      run.outcome().damaged_in_archive.push_back(sanitize_utf8(row.dest_path));
      continue;
    }
    if (!run.outcome().failure.empty()) {
      never_tried.push_back(relative->generic_string());
      continue;
    }
    run.add(row, relative->generic_string());
  }
  return run.finish(never_tried);
}

}  // namespace plimber
