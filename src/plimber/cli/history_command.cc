// history-json: the archive's import history as one line of JSON, newest first. A reader: it never
// waits for a writer and makes no folder; a missing store is made only inside an existing archive
// this user may write, and a write-protected one is read as it is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

#include "plimber/cli/archive_writer.h"
#include "plimber/cli/history_json.h"
#include "plimber/store/session_backups.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

bool writable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

std::vector<ImportSession> list_history(const fs::path& archive, int64_t limit) {
  const fs::path root = resolve_archive_path(archive);
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};  // a new archive: no history, and nothing made for it
    throw Error("Папка архива недоступна: " + path_text(root) + ": " + os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw Error("Это не папка: " + path_text(root));
  std::error_code ec;
  const fs::path store = store_path_for(root);
  if (!fs::exists(store, ec)) {
    if (!writable(root)) return {};
    // Made under the writer lock, as an import makes it; a writer holding the lock is making
    // it now, and its history is not there yet.
    std::optional<ArchiveWriterLock> lock;
    try {
      lock.emplace(ArchiveWriterLock::acquire(root, activity::first_history, std::chrono::milliseconds(0)));
    } catch (const Error&) {
      return {};
    }
    return ImportStore(root).list_sessions(limit);
  }
  StoreOptions options;
  options.read_only = !writable(store) || !writable(store.parent_path());
  return ImportStore(root, options).list_sessions(limit);
}

}  // namespace

SubcommandRunner define_history_json(CLI::App& command) {
  struct Options {
    std::string archive;
    int64_t limit = 50;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder.");
  command.add_option("--limit", options->limit)->transform(whole_decimal_number())->capture_default_str();
  return [options] {
    check_archive_folder(options->archive);
    const std::vector<ImportSession> sessions = list_history(options->archive, options->limit);
    // Read only where the sessions could be: a missing journal is never made for this.
    const std::map<int64_t, int64_t> gaps =
        sessions.empty() ? std::map<int64_t, int64_t>{} : read_backup_gaps(resolve_archive_path(options->archive));
    print_text(history_json(sessions, gaps) + "\n");
    return 0;
  };
}

}  // namespace plimber
