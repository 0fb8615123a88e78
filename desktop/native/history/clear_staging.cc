/*
 * Has the backend delete the staging folders of one archive and words the outcome for the user.
 * The folders are listed before and after the run: the first listing supplies the count and size
 * for the success text, the second reveals what is still on disk even though the command itself
 * succeeded.
 */
#include "native/history/clear_staging.h"

#include <fmt/format.h>

#include <stdexcept>

#include "native/archive/archive_root.h"
#include "native/base/detailed_error.h"
#include "native/history/history.h"
#include "native/process/active_import.h"
#include "native/process/backend_run.h"
#include "plimber/common/host.h"
#include "plimber/common/paths.h"
#include "plimber/engine/formatting.h"
#include "plimber/staging/staging_layout.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

// Picks the Russian plural: 1 and 21 take "папка", 2 and 22 "папки", 5 and 11 "папок". The range
// 11 to 14 is tested first, because 11 and 12 would otherwise be judged by their last digit; 111
// falls under it too.
std::string folders_word(uint64_t count) {
  const uint64_t last_two = count % 100, last = count % 10;
  if (last_two >= 11 && last_two <= 14) return "папок";
  if (last == 1) return "папка";
  if (last >= 2 && last <= 4) return "папки";
  return "папок";
}

// The listed staging folders that belong to this archive (the listing shows every archive's).
nlohmann::ordered_json archive_staging(const std::string& archive_path, const std::string& temp_dir) {
  plimber::Host host;
  // The roots below must be computed for the same temporary folder that is listed, or no item
  // would match.
  host.temp_dir = temp_dir;
  const fs::path archive = plimber::resolve_archive_path(archive_path);
  const std::string key = plimber::archive_key(archive);
  // The first two are this archive's subfolders, named by its key, in roots shared with other
  // archives; the last derives from the archive path itself and needs no key.
  const fs::path own[] = {plimber::iphone_staging_root(host) / key, plimber::android_staging_root(host) / key,
                          plimber::old_iphone_staging_root(archive)};
  auto mine = nlohmann::ordered_json::array();
  for (const auto& item : list_temp_staging(archive_path, temp_dir)) {
    const fs::path path = item.value("path", std::string());
    for (const auto& folder : own) {
      if (is_below(path, folder)) {
        mine.push_back(item);
        break;
      }
    }
  }
  return mine;
}

}  // namespace

std::string clear_temp_staging(const std::string& archive_path, const std::string& temp_dir,
                               const BackendSettings& settings) {
  // Comes before any listing or deletion, since a running import still needs these files.
  if (import_registered())
    throw std::runtime_error("Идёт импорт: временные файлы нужны ему. Очистите их после окончания импорта.");
  const auto before = archive_staging(archive_path, temp_dir);
  uint64_t size = 0;
  for (const auto& item : before) size += item.value("size", uint64_t{0});

  // The command line carries the archive path but not temp_dir, so the backend has to arrive at
  // the same temporary folder by itself for the second listing to come out empty.
  run_backend_for_output({"clear-staging", "--archive", archive_path}, "Не удалось очистить временные файлы: ",
                         {"Неверные параметры запуска очистки временных файлов.",
                          "Не удалось очистить временные файлы."},
                         settings);

  const auto left = archive_staging(archive_path, temp_dir);
  if (!left.empty()) {
    std::string paths;
    for (const auto& item : left) paths += item.value("path", std::string()) + "\n";
    // Drops the newline after the last path; `left` is not empty here, so there is at least that
    // one character.
    paths.pop_back();
    throw DetailedError(fmt::format("Не удалось удалить часть временных файлов: осталось {} {}.", left.size(),
                                    folders_word(left.size())),
                        paths);
  }
  // Said only after the backend has run as well, so an empty first listing does not skip the
  // cleanup.
  if (before.empty()) return "Временных файлов не было.";
  return fmt::format("Временные файлы удалены: {} {}, {}.", before.size(), folders_word(before.size()),
                     plimber::format_size(static_cast<int64_t>(size)));
}

}  // namespace sorvena
