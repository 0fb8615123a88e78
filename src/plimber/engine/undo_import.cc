#include "plimber/engine/undo_import.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/journal_paths.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/media/media_file.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/import_store.h"
#include "plimber/store/undo_journal.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kReportEvery = 25;

enum class Place { free, same, other };

// Which file a source path held when it was read: a rewrite in place changes the change time,
// a replacement the inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t change_seconds = 0;
  int64_t change_nanoseconds = 0;
  int64_t size = 0;

  static FileIdentity of(const struct stat& st) {
    return {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec), static_cast<int64_t>(st.st_size)};
  }
  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity&) const = default;
};

// One imported file as found on disk before anything is done.
struct Found {
  bool in_archive = false;      // a regular file is at the archive path
  bool archive_intact = false;  // ... with the content the import put there
  FileIdentity archive_file;    // ... and which file that is
  Place source = Place::free;   // what the source path holds
  FileIdentity source_file;     // the source as it was hashed (Place::same)
  bool source_is_archive_file = false;  // the source path names the archive copy itself
  bool source_folder = false;   // the source's folder exists
  std::string error;            // a file that could not be read
};

enum class Action { remove, restore, finish, missing, keep };

struct Step {
  Action action = Action::keep;
  std::string reason;  // for keep
};

bool same_content(const std::string& path, int64_t size, const std::string& sha256, bool check_size) {
  const ContentHash hash = hash_file(path);
  return (!check_size || hash.size == size) && hash.sha256 == sha256;
}

// A regular file at `path` (a link is not followed) read in full through one descriptor, and
// which file that was; nothing when the path holds no regular file or the file changed while it
// was read. Throws Error when it cannot be read.
struct HashedFile {
  FileIdentity file;
  ContentHash hash;
};
std::optional<HashedFile> hash_regular_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw file_error("Не удалось прочитать файл", path, errno);
  }
  struct stat before, after;
  if (::fstat(fd.get(), &before) != 0) throw file_error("Не удалось прочитать файл", path, errno);
  if (!S_ISREG(before.st_mode)) return std::nullopt;
  HashedFile hashed{FileIdentity::of(before), hash_descriptor(fd.get(), path)};
  if (::fstat(fd.get(), &after) != 0 || !(FileIdentity::of(after) == hashed.file) ||
      hashed.hash.size != hashed.file.size)
    return std::nullopt;
  return hashed;
}

// Whether the source's content is the row's: the row's size is the archive file's, so a
// converted file's HEIC is compared by hash alone.
bool source_matches(const ContentHash& hash, const ImportSessionFile& row, bool converted) {
  return (converted || hash.size == row.size) && hash.sha256 == row.sha256;
}

Found look(const ImportSessionFile& row, const std::string& archive_path) {
  Found found;
  const bool converted = converted_from_heic(row.source_path, archive_path);
  try {
    struct stat st;
    if (::lstat(archive_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found.in_archive = true;
      found.archive_file = FileIdentity::of(st);
      // A JPEG made on import has no hash in the journal (the row holds the HEIC's): its size
      // tells whether it is still the file the import wrote.
      found.archive_intact =
          st.st_size == row.size && (converted || same_content(archive_path, row.size, row.sha256, true));
    }
    if (::lstat(row.source_path.c_str(), &st) == 0) {
      found.source = Place::other;
      found.source_is_archive_file = found.in_archive && FileIdentity::of(st).same_file(found.archive_file);
      if (S_ISREG(st.st_mode) && (converted || st.st_size == row.size) && !found.source_is_archive_file) {
        if (auto hashed = hash_regular_file(row.source_path);
            hashed && source_matches(hashed->hash, row, converted)) {
          found.source = Place::same;
          found.source_file = hashed->file;
        }
      }
    }
    struct stat folder;
    found.source_folder =
        ::stat(fs::path(row.source_path).parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  } catch (const Error& failure) {
    found.error = failure.what();
  }
  return found;
}

// The last check before an archive copy is deleted: the source, hashed again in full, still holds
// the row's content, is the very file hashed when it was first looked at (same inode, same change
// time), is still the file at its path, and is not the archive copy. Otherwise the reason the copy
// stays.
std::optional<std::string> source_not_confirmed(const ImportSessionFile& row, const std::string& archive_path,
                                                const Found& found, const UndoOptions& options) {
  if (options.before_last_source_check) options.before_last_source_check(row.source_path);
  struct stat st;
  if (::lstat(row.source_path.c_str(), &st) != 0) return "source_missing";
  std::optional<HashedFile> hashed;
  try {
    hashed = hash_regular_file(row.source_path);
  } catch (const Error&) {
    return "unreadable";
  }
  const bool converted = converted_from_heic(row.source_path, archive_path);
  if (!hashed || !(hashed->file == found.source_file) || !source_matches(hashed->hash, row, converted))
    return "source_changed";
  if (::lstat(row.source_path.c_str(), &st) != 0 || !FileIdentity::of(st).same_file(hashed->file))
    return "source_changed";
  if (::lstat(archive_path.c_str(), &st) == 0 && FileIdentity::of(st).same_file(hashed->file))
    return "source_in_archive";
  return std::nullopt;
}

// Removes the day, month and year folders of a removed file when they are left empty.
void remove_empty_folders(const fs::path& file, const fs::path& root) {
  fs::path folder = file.parent_path();
  for (int level = 0; level < 3 && folder != root && relative_inside(folder, root); ++level) {
    remove_partial_leftovers(folder);
    if (::rmdir(folder.c_str()) != 0) return;
    folder = folder.parent_path();
  }
}

std::string session_label(const ImportSession& s) { return "№" + std::to_string(s.id); }

void report(const UndoOptions& options, const std::string& line) {
  if (options.progress) options.progress(line);
}

}  // namespace

const char* undo_kept_reason_text(const std::string& reason) {
  if (reason == "changed") return "файл изменён после импорта";
  if (reason == "source_changed") return "по исходному пути теперь другой файл";
  if (reason == "source_missing") return "исходного файла больше нет, копия в архиве может быть единственной";
  if (reason == "source_folder_missing") return "исходной папки нет (диск или карта не подключены?)";
  if (reason == "converted") return "файл сконвертирован в JPEG, исходного HEIC больше нет";
  if (reason == "shared") return "этот же файл записан и другим импортом";
  if (reason == "outside_archive") return kOutsideArchiveText;
  if (reason == "source_in_archive")
    return "исходный файл лежит в самом архиве, эта копия может быть единственной";
  if (reason == "unreadable") return "файл не удалось прочитать";
  return "";
}

UndoReport undo_import(const fs::path& archive, int64_t session_id, const UndoOptions& options) {
  const fs::path root = resolve_archive_path(archive);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));
  // Held for the whole run, taken before the journal is read; a dry run only reads.
  std::optional<ArchiveWriterLock> lock;
  if (!options.dry_run) lock.emplace(ArchiveWriterLock::acquire(root, "откат импорта"));

  ImportSession session;
  std::vector<ImportSessionFile> rows;
  std::vector<std::string> recorded_roots;
  {
    ImportStore store(root);
    bool found = false;
    for (ImportSession& s : store.list_sessions(-1)) {
      recorded_roots.push_back(s.archive_path);
      if (s.id == session_id) {
        session = std::move(s);
        found = true;
      }
    }
    if (!found)
      throw Error("В журнале архива " + path_text(root) + " нет импорта №" + std::to_string(session_id) +
                  ".");
    rows = store.list_session_files(session_id, -1);
  }
  const std::string type = stable_source_type(session.source_type);
  if (type == "iphone" || type == "android")
    throw Error(
        "Импорт " + session_label(session) +
        " сделан с телефона, его нельзя отменить: файлы на телефоне могли быть уже удалены, и копия в "
        "архиве может оказаться единственной.");
  if (type != "folder")
    throw Error("Отменить можно только импорт из папки, а импорт " + session_label(session) + " — нет.");

  const JournalPaths paths(root, std::move(recorded_roots));
  UndoJournal journal(root);
  // A journal write that fails is found before anything happens on disk: the first write of the
  // run is the note of whether the import moved, made again where it is already there.
  const auto note_move = [&](bool moved_files) {
    try {
      journal.record_move(session_id, moved_files);
    } catch (const StoreError& failure) {
      throw Error("Журнал архива " + path_text(root) +
                  " нельзя изменить, поэтому отмена импорта не начата и ни один файл не тронут.\n\n" +
                  failure.what());
    }
  };
  std::optional<bool> moved = journal.recorded_move(session_id);
  if (moved && !options.dry_run) note_move(*moved);
  const std::set<std::string> shared = journal.paths_held_by_other_sessions(session_id);

  UndoReport result;
  result.session_id = session_id;
  result.source_path = session.source_path;
  result.started_at = session.started_at;
  result.dry_run = options.dry_run;

  std::vector<const ImportSessionFile*> imported, duplicates;
  for (const ImportSessionFile& row : rows) {
    if (row.status == "imported" && !row.dest_path.empty()) imported.push_back(&row);
    if (row.status == "duplicate") duplicates.push_back(&row);
  }
  if (imported.empty() && duplicates.empty() && session.status == kUndoneStatus) {
    result.already_undone = true;
    report(options, "Импорт " + session_label(session) + " уже отменён.");
    return result;
  }
  report(options, std::string(options.dry_run ? "Проверяю, что даст отмена импорта " : "Отменяю импорт ") +
                      session_label(session) + " из папки " + session.source_path + " (начат " +
                      session.started_at + ").");

  std::vector<std::string> where(imported.size());
  for (size_t i = 0; i < imported.size(); ++i) where[i] = paths.current(imported[i]->dest_path);
  // A row pointing outside the archive, or at a source outside the session's folder, is never
  // read from, written to or deleted.
  // Nor is one whose folder, on either side, is a link leading out of where it belongs.
  std::vector<char> outside(imported.size());
  ResolvedFolders archive_folders(root), source_folders(resolve_path(session.source_path));
  for (size_t i = 0; i < imported.size(); ++i)
    outside[i] = !paths.inside_archive(where[i]) || !archive_folders.inside(where[i]) ||
                 !JournalPaths::lies_inside(imported[i]->source_path, session.source_path) ||
                 !source_folders.inside(imported[i]->source_path);

  // Everything is looked at before anything changes, a few files at once.
  std::vector<Found> found(imported.size());
  {
    const size_t threads = checking_threads(options.threads);
    OrderedPrefetch<Found> looks(imported.size(), threads, 4 * threads, [&](size_t i) {
      return outside[i] ? Found{} : look(*imported[i], where[i]);
    });
    for (size_t i = 0; i < imported.size(); ++i) found[i] = looks.take(i);
  }

  if (!moved) {
    // An import made before imports noted it: a move leaves its sources' paths free, a copy
    // leaves them taken; most of them still are. Files gone from the archive say nothing.
    size_t in_archive = 0, free_sources = 0;
    for (size_t i = 0; i < imported.size(); ++i) {
      if (!found[i].in_archive) continue;
      ++in_archive;
      if (found[i].source == Place::free) ++free_sources;
    }
    moved = in_archive > 0 && 2 * free_sources > in_archive;
    if (!options.dry_run) note_move(*moved);
  }
  result.moved = *moved;

  // An import from inside the archive, recorded by a version that allowed it: its sources are
  // archive files.
  const bool source_folder_in_archive = is_same_or_inside(session.source_path, root);
  std::vector<Step> steps(imported.size());
  for (size_t i = 0; i < imported.size(); ++i) {
    const ImportSessionFile& row = *imported[i];
    const Found& f = found[i];
    Step& step = steps[i];
    const bool converted = converted_from_heic(row.source_path, where[i]);
    if (outside[i]) {
      step.reason = "outside_archive";
    } else if (source_folder_in_archive || f.source_is_archive_file ||
               JournalPaths::lies_inside(paths.current(row.source_path), paths.root_text())) {
      step.reason = "source_in_archive";
    } else if (!f.error.empty()) {
      step.reason = "unreadable";
    } else if (shared.count(row.dest_path)) {
      step.reason = "shared";
    } else if (!f.in_archive) {
      step.action = f.source == Place::same ? Action::finish : Action::missing;
    } else if (!f.archive_intact) {
      step.reason = "changed";
    } else if (f.source == Place::same) {
      step.action = Action::remove;
    } else if (f.source == Place::other) {
      step.reason = "source_changed";
    } else if (!*moved) {
      step.reason = "source_missing";
    } else if (converted) {
      step.reason = "converted";
    } else if (!f.source_folder) {
      step.reason = "source_folder_missing";
    } else {
      step.action = Action::restore;
    }
  }

  // Several rows may name one archive file (the same content twice in the import): only the last
  // of them to use it deletes or moves it; the earlier ones copy it back or leave it.
  std::map<std::string, int> uses;
  for (size_t i = 0; i < imported.size(); ++i)
    if (steps[i].action == Action::remove || steps[i].action == Action::restore) ++uses[where[i]];

  int64_t disk_steps = 0;
  for (size_t i = 0; i < imported.size(); ++i) {
    const ImportSessionFile& row = *imported[i];
    Step& step = steps[i];
    const std::string& path = where[i];
    // The sources were read a while ago: one that has gone or changed since keeps its archive copy.
    if (step.action == Action::remove && !options.dry_run) {
      if (auto reason = source_not_confirmed(row, path, found[i], options)) {
        step = {Action::keep, *reason};
        --uses[path];
      }
    }
    const bool last_use =
        (step.action == Action::remove || step.action == Action::restore) && --uses[path] == 0;
    switch (step.action) {
      case Action::keep:
        result.kept.push_back({path, row.source_path, step.reason});
        if (step.reason == "outside_archive")
          report(options, "Пропускаю запись журнала: " + printable_text(path) + " <- " +
                              printable_text(row.source_path) + ": " + kOutsideArchiveText);
        else
          report(options, std::string(options.dry_run ? "Останется в архиве: " : "Оставляю в архиве: ") +
                              path + ": " + undo_kept_reason_text(step.reason));
        if (step.reason == "shared" && !options.dry_run) journal.mark_file_undone(row.id);
        continue;
      case Action::missing:
        ++result.missing;
        report(options, "Уже нет в архиве: " + path);
        break;
      case Action::finish:  // done on disk by a run that was killed before its journal write
        ++(*moved ? result.restored : result.removed);
        break;
      case Action::remove:
        ++result.removed;
        report(options, std::string(options.dry_run ? "Будет удалён из архива: " : "Удаляю из архива: ") +
                            path + " (копия есть в " + row.source_path + ")");
        if (!options.dry_run && last_use) {
          if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw file_error("Не удалось удалить файл из архива", path, errno);
          remove_empty_folders(path, root);
        }
        break;
      case Action::restore:
        ++result.restored;
        report(options, std::string(options.dry_run ? "Будет возвращён: " : "Возвращаю: ") + path + " -> " +
                            row.source_path);
        if (!options.dry_run) {
          const fs::path source(row.source_path);
          remove_partial_leftovers(source.parent_path());
          if (last_use) {
            move_into_place(path, source, false);
            flush_folder(source.parent_path());  // best effort: the file is in place either way
            remove_empty_folders(path, root);
          } else {
            copy_into_place(path, source, false);
          }
        }
        break;
    }
    if (options.dry_run) continue;
    if (options.crash_after_files > 0 && ++disk_steps == options.crash_after_files) ::raise(SIGKILL);
    journal.forget_file(row.id, row.dest_path, row.sha256);
    const int64_t done = static_cast<int64_t>(i + 1);
    if (done % kReportEvery == 0 || i + 1 == imported.size())
      report(options,
             "Отмена импорта: " + std::to_string(done) + "/" + std::to_string(imported.size()) + " файлов");
  }

  if (!options.dry_run) {
    for (const ImportSessionFile* row : duplicates) journal.mark_file_undone(row->id);
    journal.mark_session_undone(session_id);
  }
  return result;
}

}  // namespace plimber
