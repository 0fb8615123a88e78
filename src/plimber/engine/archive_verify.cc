#include "plimber/engine/archive_verify.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/adopted_items.h"
#include "plimber/engine/archive_walk.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/formatting.h"
#include "plimber/engine/journal_paths.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/media/media_file.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/import_store.h"
#include "plimber/store/journal_contents.h"
#include "plimber/store/journal_soundness.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kReportEveryFiles = 25;
constexpr int64_t kReportEveryBytes = 256 * 1048576;

// What one journal row expects at a path.
struct Expected {
  int64_t size = 0;
  std::string sha256;
  bool converted = false;  // a JPEG made from the HEIC whose hash the row holds
};

struct Tracked {
  std::string path;
  std::vector<Expected> expected;
  std::set<std::string> stored;  // the path texts the journal rows hold for it
};

struct Outcome {
  std::string kind;  // "" when intact
  std::string detail;
};

// The file at `tracked.path` against what the journal rows expect: intact when it matches any.
Outcome check(const Tracked& tracked) {
  struct stat st;
  if (::lstat(tracked.path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {"missing", ""};
    return {"changed", explained_os_error_text(errno)};
  }
  if (!S_ISREG(st.st_mode)) return {"changed", "на этом месте не обычный файл"};
  bool hash_needed = false;
  for (const Expected& e : tracked.expected) {
    if (e.size != st.st_size) continue;
    if (e.converted) return {};
    hash_needed = true;
  }
  if (!hash_needed) return {"changed", ""};
  try {
    const ContentHash hash = hash_file(tracked.path);
    for (const Expected& e : tracked.expected)
      if (!e.converted && e.size == hash.size && e.sha256 == hash.sha256) return {};
    return {"changed", ""};
  } catch (const Error& failure) {
    return {"changed", failure.what()};
  }
}

void report(const VerifyOptions& options, const std::string& line) {
  if (options.progress) options.progress(line);
}

int kind_rank(const std::string& kind) {
  return kind == "outside_archive" ? 0 : kind == "changed" ? 1 : kind == "missing" ? 2 : 3;
}

// Whether the file's status changed at or after `since` (a rename into place sets it).
bool changed_since(const std::string& path, std::chrono::system_clock::time_point since) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return true;  // gone meanwhile: the writer's doing
  return std::chrono::system_clock::from_time_t(st.st_ctime) >= since;
}

// The adopted files' items: their sidecars the journal does not know are adopted too, and each
// adopted file of an item of several files names it by its primary's fingerprint (the adoption's
// hash, or the journal's for a primary it already holds), as an import records it.
void adopt_with_items(std::vector<AdoptedFile>& adopted, const std::vector<std::string>& adopted_paths,
                      const std::vector<Tracked>& tracked, const std::set<std::string>& known) {
  const ItemAdoption items =
      adoption_items(adopted_paths, [&](const std::string& path) { return known.count(sanitize_utf8(path)) != 0; });
  std::map<std::string, size_t> adopted_at;  // walk path -> index in `adopted`
  for (size_t n = 0; n < adopted_paths.size(); ++n) adopted_at[adopted_paths[n]] = n;
  for (const std::string& sidecar : items.sidecars) {
    try {
      const ContentHash hash = hash_file(sidecar);
      adopted_at[sidecar] = adopted.size();
      adopted.push_back({path_text(sidecar), hash.size, hash.sha256});
    } catch (const Error&) {
      // gone or unreadable: stays unknown, as an untracked file that cannot be read does
    }
  }
  auto fingerprint_at = [&](const std::string& path) -> std::string {
    if (const auto it = adopted_at.find(path); it != adopted_at.end())
      return make_fingerprint(adopted[it->second].size, adopted[it->second].sha256);
    const auto it = std::lower_bound(tracked.begin(), tracked.end(), path,
                                     [](const Tracked& t, const std::string& p) { return t.path < p; });
    if (it == tracked.end() || it->path != path) return "";
    return make_fingerprint(it->expected.front().size, it->expected.front().sha256);
  };
  for (const auto& [path, primary] : items.primary_of)
    if (const auto it = adopted_at.find(path); it != adopted_at.end())
      adopted[it->second].item_fingerprint = fingerprint_at(primary);
}

}  // namespace

const char* const kWriterRunningLine =
    "Архив сейчас пополняется, проверка покажет файлы, ещё не записанные в журнал";

std::string verify_progress_line(int64_t done, int64_t total, int64_t bytes_done, int64_t total_bytes) {
  return "Проверяю архив: " + std::to_string(done) + "/" + std::to_string(total) + " файлов, " +
         format_size(bytes_done) + " из " + format_size(total_bytes);
}

VerifyReport verify_archive(const fs::path& archive, const VerifyOptions& options) {
  const fs::path root = resolve_archive_path(archive);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error("Папка архива не найдена: " + path_text(root));
  if (options.adopt_untracked) require_journal_to_write(root);
  else if (auto damage = journal_damage(root)) throw StoreError(damaged_journal_text(root, *damage));
  std::optional<ArchiveWriter> writer;
  if (!options.adopt_untracked) writer = ArchiveWriterLock::running_writer(root);
  if (writer) report(options, kWriterRunningLine);

  // The walk before the journal: a file an import puts in place meanwhile is then either not
  // walked or already in the journal, never taken for untracked.
  const std::vector<std::string> on_disk = list_archive_media(root);
  JournalContents contents = read_journal_contents(root);
  const JournalPaths paths(root, std::move(contents.archive_roots));
  std::map<std::string, Tracked> by_path;
  // Rows pointing outside the archive (or into ".plimber", or through a link leading out) are
  // never read: reported, and left out of the check.
  std::set<std::string> outside;
  ResolvedFolders resolved_folders(root);
  for (const JournalFile& row : contents.files) {
    const std::string path = paths.current(row.path);
    if (!paths.inside_archive(path) || !resolved_folders.inside(path)) {
      outside.insert(sanitize_utf8(row.path));
      continue;
    }
    const bool converted = !row.source_path.empty() && converted_from_heic(row.source_path, path);
    Tracked& entry = by_path[path];
    entry.expected.push_back({row.size, row.sha256, converted});
    entry.stored.insert(row.path);
  }
  std::vector<JournalFile>().swap(contents.files);

  std::vector<Tracked> tracked;
  tracked.reserve(by_path.size());
  int64_t total_bytes = 0;
  for (auto& [path, entry] : by_path) {
    total_bytes += entry.expected.front().size;
    entry.path = path;
    tracked.push_back(std::move(entry));
  }
  by_path.clear();

  VerifyReport result;
  result.writer_running = writer.has_value();
  result.checked = static_cast<int64_t>(tracked.size());
  for (const std::string& path : outside) {
    report(options, "Пропускаю запись журнала: " + printable_text(path) + ": " + kOutsideArchiveText);
    result.findings.push_back({"outside_archive", path, kOutsideArchiveText});
  }
  // Missing files by their content, for finding them again among the untracked ones (moved by
  // hand or by a re-sort): fingerprint -> the journal's path texts.
  std::map<std::string, const Tracked*> missing_content;
  const size_t threads = checking_threads(options.threads);
  {
    report(options, verify_progress_line(0, result.checked, 0, total_bytes));
    OrderedPrefetch<Outcome> outcomes(tracked.size(), threads, 4 * threads,
                                      [&](size_t n) { return check(tracked[n]); });
    int64_t since_files = 0, since_bytes = 0;
    for (size_t n = 0; n < tracked.size(); ++n) {
      Outcome outcome = outcomes.take(n);
      if (outcome.kind.empty()) {
        ++result.intact;
        result.intact_paths.push_back(tracked[n].path);
      } else {
        (outcome.kind == "missing" ? result.missing : result.changed)++;
        if (outcome.kind == "missing")
          for (const Expected& e : tracked[n].expected)
            if (!e.converted) missing_content[make_fingerprint(e.size, e.sha256)] = &tracked[n];
        const Expected& expected = tracked[n].expected.front();
        result.findings.push_back({outcome.kind, sanitize_utf8(tracked[n].path), std::move(outcome.detail),
                                   outcome.kind == "changed" ? make_fingerprint(expected.size, expected.sha256)
                                                             : std::string()});
      }
      const int64_t size = tracked[n].expected.front().size;
      result.checked_bytes += size;
      since_bytes += size;
      ++since_files;
      const bool last = n + 1 == tracked.size();
      if (last || since_files >= kReportEveryFiles || since_bytes >= kReportEveryBytes) {
        report(options, verify_progress_line(static_cast<int64_t>(n + 1), result.checked,
                                             result.checked_bytes, total_bytes));
        since_files = since_bytes = 0;
      }
    }
  }

  std::set<std::string> known;
  for (const Tracked& t : tracked) known.insert(sanitize_utf8(t.path));
  std::vector<std::string> untracked;
  for (const std::string& path : on_disk) {
    if (known.count(sanitize_utf8(path))) continue;
    if (writer && changed_since(path, writer->started)) {
      ++result.in_flight;
      continue;
    }
    untracked.push_back(path);
  }
  result.untracked = static_cast<int64_t>(untracked.size());

  if (options.adopt_untracked && !untracked.empty()) {
    std::vector<AdoptedFile> adopted;
    std::vector<std::string> adopted_paths;  // the walk's paths of `adopted`
    std::vector<MovedFile> moved;
    std::set<std::string> settled;  // findings the journal now accounts for
    OrderedPrefetch<std::optional<ContentHash>> hashes(untracked.size(), threads, 4 * threads,
                                                       [&](size_t n) -> std::optional<ContentHash> {
                                                         try {
                                                           return hash_file(untracked[n]);
                                                         } catch (const Error&) {
                                                           return std::nullopt;  // gone or unreadable
                                                         }
                                                       });
    for (size_t n = 0; n < untracked.size(); ++n) {
      if (auto hash = hashes.take(n)) {
        auto gone = missing_content.find(make_fingerprint(hash->size, hash->sha256));
        settled.insert(sanitize_utf8(untracked[n]));
        if (gone != missing_content.end()) {
          moved.push_back({gone->second->stored, path_text(untracked[n])});
          settled.insert(sanitize_utf8(gone->second->path));
          missing_content.erase(gone);
        } else {
          adopted.push_back({path_text(untracked[n]), hash->size, hash->sha256});
          adopted_paths.push_back(untracked[n]);
        }
      }
      if ((n + 1) % kReportEveryFiles == 0 || n + 1 == untracked.size())
        report(options, "Записываю в журнал: " + std::to_string(n + 1) + "/" +
                            std::to_string(untracked.size()) + " файлов");
    }
    adopt_with_items(adopted, adopted_paths, tracked, known);
    adopt_archive_files(root, adopted, moved);
    result.adopted = static_cast<int64_t>(adopted.size());
    result.found_moved = static_cast<int64_t>(moved.size());
    std::erase_if(result.findings, [&](const VerifyFinding& f) { return settled.count(f.path) != 0; });
    std::erase_if(untracked,
                  [&](const std::string& path) { return settled.count(sanitize_utf8(path)) != 0; });
  }
  for (const std::string& path : untracked) result.findings.push_back({"untracked", sanitize_utf8(path), ""});

  std::stable_sort(
      result.findings.begin(), result.findings.end(),
      [](const VerifyFinding& a, const VerifyFinding& b) { return kind_rank(a.kind) < kind_rank(b.kind); });
  return result;
}

}  // namespace plimber
