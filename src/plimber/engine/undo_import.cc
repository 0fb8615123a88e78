#include "plimber/engine/undo_import.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/journal_paths.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/media/media_file.h"
#include "plimber/store/import_store.h"
#include "plimber/store/undo_journal.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kReportEvery = 25;

enum class Place { free, same, other };

// One imported file as found on disk before anything is done.
struct Found {
  bool in_archive = false;      // a regular file is at the archive path
  bool archive_intact = false;  // ... with the content the import put there
  Place source = Place::free;   // what the source path holds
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

Found look(const ImportSessionFile& row, const std::string& archive_path) {
  Found found;
  const bool converted = converted_from_heic(row.source_path, archive_path);
  try {
    struct stat st;
    if (::lstat(archive_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found.in_archive = true;
      // A JPEG made on import has no hash in the journal (the row holds the HEIC's): its size
      // tells whether it is still the file the import wrote.
      found.archive_intact =
          st.st_size == row.size && (converted || same_content(archive_path, row.size, row.sha256, true));
    }
    if (::lstat(row.source_path.c_str(), &st) == 0) {
      // The row's size is the archive file's; a converted file's HEIC is compared by hash alone.
      found.source = S_ISREG(st.st_mode) && (converted || st.st_size == row.size) &&
                             same_content(row.source_path, row.size, row.sha256, !converted)
                         ? Place::same
                         : Place::other;
    }
    struct stat folder;
    found.source_folder =
        ::stat(fs::path(row.source_path).parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  } catch (const Error& failure) {
    found.error = failure.what();
  }
  return found;
}

// Whether the source looked at before is still a regular file of its size (a converted file's
// HEIC, whose size the journal does not hold, only still a regular file).
bool source_still_there(const ImportSessionFile& row, const std::string& archive_path) {
  struct stat st;
  if (::lstat(row.source_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const bool converted = converted_from_heic(row.source_path, archive_path);
  return converted || st.st_size == row.size;
}

// The archive file's own folder, links resolved, must lie inside the archive: a link planted in
// the archive never makes the undo delete a file elsewhere.
bool really_inside(const std::string& path, const fs::path& root) {
  const fs::path folder = resolve_path(fs::path(path).parent_path());
  return relative_inside(folder, root).has_value() || folder == root;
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
  if (reason == "outside_archive") return "путь в журнале указывает за пределы архива";
  if (reason == "unreadable") return "файл не удалось прочитать";
  return "";
}

UndoReport undo_import(const fs::path& archive, int64_t session_id, const UndoOptions& options) {
  const fs::path root = resolve_archive_path(archive);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));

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

  // Everything is looked at before anything changes, a few files at once.
  std::vector<Found> found(imported.size());
  {
    const size_t threads = checking_threads(options.threads);
    OrderedPrefetch<Found> looks(imported.size(), threads, 4 * threads,
                                 [&](size_t i) { return look(*imported[i], where[i]); });
    for (size_t i = 0; i < imported.size(); ++i) found[i] = looks.take(i);
  }

  std::optional<bool> moved = journal.recorded_move(session_id);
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
    if (!options.dry_run) journal.record_move(session_id, *moved);
  }
  result.moved = *moved;

  std::vector<Step> steps(imported.size());
  for (size_t i = 0; i < imported.size(); ++i) {
    const ImportSessionFile& row = *imported[i];
    const Found& f = found[i];
    Step& step = steps[i];
    const bool converted = converted_from_heic(row.source_path, where[i]);
    if (!paths.inside_archive(where[i]) || !really_inside(where[i], root)) {
      step.reason = "outside_archive";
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
    // The sources were read a while ago: one that has gone since keeps its archive copy.
    if (step.action == Action::remove && !options.dry_run && !source_still_there(row, path)) {
      step = {Action::keep, "source_missing"};
      --uses[path];
    }
    const bool last_use =
        (step.action == Action::remove || step.action == Action::restore) && --uses[path] == 0;
    switch (step.action) {
      case Action::keep:
        result.kept.push_back({path, row.source_path, step.reason});
        report(options, std::string(options.dry_run ? "Останется в архиве: " : "Оставляю в архиве: ") + path +
                            ": " + undo_kept_reason_text(step.reason));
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
