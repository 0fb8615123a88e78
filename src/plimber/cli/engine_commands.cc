// The import engine's sub-commands: scan, import, resort, reset-journal, clear-staging.
#include "plimber/cli/engine_commands.h"

#include <memory>
#include <optional>
#include <system_error>

#include "plimber/cli/archive_writer.h"
#include "plimber/cli/import_backups.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"
#include "plimber/common/host.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/maintenance.h"
#include "plimber/staging/clear_staging.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Both folders before any work: the source exactly as given, the archive not a file.
void check_source(const SourceDestOptions& paths) {
  check_source_folder(paths.source, paths.dest);
  check_archive_folder(paths.dest);
}

// Shared by resort, reset-journal and clear-staging, whose one option is the archive folder.
struct ArchiveOption {
  std::string archive;
};

// The parser fills the archive field only after the define function has returned, so the field
// lives in a shared object. A runner must capture the returned pointer by value to keep it alive
// until it runs.
std::shared_ptr<ArchiveOption> add_archive_option(CLI::App& command, const char* help) {
  auto options = std::make_shared<ArchiveOption>();
  add_folder_option(command, "--archive", options->archive, help);
  return options;
}

}  // namespace

// Builds the whole list before anything is written, so the tests can compare it as text. An empty
// plan gives no heading either.
std::string items_list(const std::vector<ImportPlanItem>& items, int64_t limit) {
  if (items.empty()) return "";
  const size_t count = items.size();
  // The test for a positive limit comes first, since 0 would otherwise count as smaller than the
  // list and show no rows. With 25 items, limit 20 shows 20, while limits 0, -1 and 40 show all
  // 25.
  const size_t shown = limit > 0 && static_cast<size_t>(limit) < count ? static_cast<size_t>(limit) : count;
  std::string text = "\nFiles\n";
  for (size_t i = 0; i < shown; ++i) {
    const ImportPlanItem& item = items[i];
    // The source is cut to its file name but the destination is given in full, so a row tells
    // where the file goes and not which folder it came from.
    text += "  [" + item.status + "] " + item.media.kind + " " + item.media.created_at.text() + " (" +
            item.media.date_source + ") " + printable_path(fs::path(item.media.path).filename()) + " -> " +
            printable_path(item.destination) + "\n";
  }
  // The subtraction cannot wrap, because shown is at most count. 25 items with limit 20 end in "
  // ... 5 more".
  if (shown < count) text += "  ... " + std::to_string(count - shown) + " more\n";
  return text;
}

void print_items(const std::vector<ImportPlanItem>& items, int64_t limit) {
  const std::string text = items_list(items, limit);
  if (!text.empty()) print_text(text);
}

namespace {

// What could not be read, after everything else: the run went on without it, and ends with
// status 1 so that nobody takes the import for complete.
int print_unreadable(const std::vector<UnreadableEntry>& unreadable) {
  if (unreadable.empty()) return 0;
  // The list of unreadable entries is not cut by --limit: each one is named with its reason.
  std::string text = "\nНе удалось прочитать, пропущено: " + std::to_string(unreadable.size()) + "\n";
  for (const UnreadableEntry& entry : unreadable)
    text += "  " + printable_path(entry.path) + ": " + printable_text(entry.reason) + "\n";
  print_text(text);
  // Both scan and import return this value as their own result, so it must stay the last step of
  // each runner.
  return 1;
}

}  // namespace

SubcommandRunner define_scan(CLI::App& command) {
  struct Options {
    SourceDestOptions paths;
    int64_t limit = 20;
  };
  // Held by shared pointer because parsing happens after this function returns; the runner's copy
  // keeps the bound fields alive.
  auto options = std::make_shared<Options>();
  add_source_dest_options(command, options->paths);
  command.add_option("--limit", options->limit, "Rows to show. Use 0 to show all.")
      ->transform(whole_decimal_number())
      ->capture_default_str();
  // Unlike import, this runner takes no writer lock itself.
  return [options] {
    check_source(options->paths);
    PlanOptions plan_options;
    plan_options.media_filter = options->paths.media;
    plan_options.progress = print_progress;
    const ImportPlan plan =
        build_plan(current_host(), options->paths.source, options->paths.dest, plan_options);
    print_summary(plan.summary);
    print_items(plan.items, options->limit);
    return print_unreadable(plan.unreadable);
  };
}

// The order in the runner matters: folders are checked first, then the backups, then the lock is
// taken, and only then does the import start.
SubcommandRunner define_import(CLI::App& command) {
  struct Options {
    SourceDestOptions paths;
    bool move = false;
    int64_t limit = 20;
    std::string conversion = "original";
    std::vector<std::string> backups;
  };
  auto options = std::make_shared<Options>();
  add_source_dest_options(command, options->paths);
  command.add_flag("--move", options->move, "Move files instead of copying.");
  command.add_option("--limit", options->limit, "Rows to show after import. Use 0 to show all.")
      ->transform(whole_decimal_number())
      ->capture_default_str();
  add_conversion_option(command, options->conversion);
  add_backup_option(command, options->backups);
  return [options] {
    check_source(options->paths);
    // Before anything is copied anywhere.
    ImportBackups backups(options->backups, options->paths.dest);
    // The limit is not handed to the import: it cuts the printed rows, and with --limit 20 a
    // folder of 25 files is still imported whole.
    ImportOptions import_options;
    import_options.move = options->move;
    import_options.media_filter = options->paths.media;
    import_options.conversion_mode = options->conversion;
    import_options.progress = print_progress;
    import_options.source_type = "folder";
    // Held for the whole run: the journal of a new archive is made under it too.
    const ArchiveWriterLock lock = ArchiveWriterLock::acquire(options->paths.dest, activity::import);
    // The lock is declared outside this call, so it is still held for whatever import_with_backups
    // does after the lambda returns. The lambda captures by reference, which holds because
    // import_options lives until the runner ends.
    return import_with_backups(backups, [&] {
      const ImportResult result =
          import_files(current_host(), options->paths.source, options->paths.dest, import_options);
      print_summary(result.summary);
      print_items(result.items, options->limit);
      return print_unreadable(result.unreadable);
    });
  };
}

SubcommandRunner define_resort(CLI::App& command) {
  auto options = add_archive_option(command, "Archive folder to re-sort.");
  return [options] {
    check_archive_folder(options->archive);
    // Taken before the re-sort starts and released when the runner returns or throws, so the named
    // variable must stay even though nothing reads it.
    const ArchiveWriterLock lock = lock_existing_archive(options->archive, activity::resort);
    print_summary(resort_archive(current_host(), options->archive));
    return 0;
  };
}

SubcommandRunner define_reset_journal(CLI::App& command) {
  auto options = add_archive_option(command, "Archive folder.");
  return [options] {
    check_archive_folder(options->archive);
    const ArchiveWriterLock lock = lock_existing_archive(options->archive, activity::reset_journal);
    // The reset runs while the message is being built, so if it throws, no "cleared" line is
    // printed.
    print_progress("Import journal cleared: " + printable_path(reset_import_journal(options->archive)));
    return 0;
  };
}

SubcommandRunner define_clear_staging(CLI::App& command) {
  auto options = add_archive_option(command, "Archive folder.");
  return [options] {
    check_archive_folder(options->archive);
    // Staging folders inside an archive are part of it; without the archive only the temporary
    // folders are cleared, and no archive folder is made for the lock.
    std::optional<ArchiveWriterLock> lock;
    // With an error code is_directory does not throw: a path that cannot be examined counts as no
    // directory, and the run goes on without a lock.
    std::error_code ec;
    if (fs::is_directory(resolve_archive_path(options->archive), ec))
      lock.emplace(lock_existing_archive(options->archive, activity::clear_staging));
    print_progress("Staging cleared: " + printable_path(clear_staging(current_host(), options->archive)));
    return 0;
  };
}

}  // namespace plimber
