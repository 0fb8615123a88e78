// The phone sub-commands: iphone-list, iphone-debug, iphone-ls, iphone-first, iphone-import,
// iphone-repair, android-list, android-import. A source's own failure (IPhoneImportError,
// AndroidImportError) reaches the command line, which prints it on standard output (status 1).
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

#include "plimber/cli/import_backups.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/host.h"
#include "plimber/devices/android_import.h"
#include "plimber/devices/iphone_import.h"

namespace plimber {

namespace {

void add_integer_option(CLI::App& command, const char* name, int64_t& value, const char* help = "") {
  command.add_option(name, value, help)->transform(whole_decimal_number())->capture_default_str();
}

// Raised by SIGTERM or SIGINT during a phone import: the desktop's «Остановить» sends SIGTERM to
// the backend's process group, and the run then finishes its session as stopped instead of
// leaving it "running" for ever.
std::atomic<bool> g_stop_requested{false};

void on_stop_signal(int) { g_stop_requested.store(true); }

const std::atomic<bool>* stop_on_termination_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return &g_stop_requested;
}

struct DeviceImportOptions {
  std::string dest;
  std::optional<int64_t> limit;
  bool full_check = false;
  std::string media = "all";
  std::string conversion = "original";
  std::vector<std::string> backups;

  // Throws UsageError when --dest names a file.
  DeviceImportRequest request() const {
    check_archive_folder(dest);
    DeviceImportRequest r;
    r.archive = dest;
    r.limit = limit;
    r.media_filter = media;
    r.conversion_mode = conversion;
    r.progress = print_progress;
    r.full_check = full_check;
    r.cancel_event = stop_on_termination_signals();
    return r;
  }
};

// --dest, --limit, --full-check, --media and --conversion; `between` adds what comes after --dest.
void add_device_import_options(CLI::App& command, DeviceImportOptions& options,
                               const std::function<void()>& between = {}) {
  add_folder_option(command, "--dest", options.dest, "Archive destination folder.");
  if (between) between();
  command.add_option("--limit", options.limit, "Optional import limit for testing.")
      ->transform(whole_decimal_number());
  command.add_flag("--full-check", options.full_check,
                   "Check all device files instead of skipping files already known in the import journal.");
  add_media_option(command, options.media);
  add_conversion_option(command, options.conversion);
  add_backup_option(command, options.backups);
}

// The run with its backups: they are checked before the phone is asked for anything.
template <typename Run>
int run_with_backups(const DeviceImportOptions& options, Run&& run) {
  check_archive_folder(options.dest);
  ImportBackups backups(options.backups, options.dest);
  return import_with_backups(backups, run);
}

// The device lines went out while the run went on; then the helper's output as one block.
int print_device_outcome(const DeviceImportOutcome& outcome) {
  if (!outcome.output.empty()) print_text(outcome.output + "\n\n");
  print_summary(outcome.summary);
  return 0;
}

int print_result(const std::string& text) {
  print_text(text + "\n");
  return 0;
}

}  // namespace

SubcommandRunner define_iphone_list(CLI::App& command) {
  struct Options {
    int64_t timeout = 60;
    int64_t limit = 30;
  };
  auto options = std::make_shared<Options>();
  add_integer_option(command, "--timeout", options->timeout);
  add_integer_option(command, "--limit", options->limit);
  return
      [options] { return print_result(list_iphone_files(current_host(), options->timeout, options->limit)); };
}

SubcommandRunner define_iphone_debug(CLI::App& command) {
  auto timeout = std::make_shared<int64_t>(10);
  add_integer_option(command, "--timeout", *timeout);
  return [timeout] { return print_result(debug_iphone_devices(current_host(), *timeout)); };
}

SubcommandRunner define_iphone_ls(CLI::App& command) {
  struct Options {
    std::string path = "/";
    int64_t timeout = 10;
  };
  auto options = std::make_shared<Options>();
  command.add_option("--path", options->path)->capture_default_str();
  add_integer_option(command, "--timeout", options->timeout);
  return [options] {
    return print_result(list_iphone_directory(current_host(), options->path, options->timeout));
  };
}

SubcommandRunner define_iphone_first(CLI::App& command) {
  auto timeout = std::make_shared<int64_t>(10);
  add_integer_option(command, "--timeout", *timeout);
  return [timeout] { return print_result(first_iphone_media_path(current_host(), *timeout)); };
}

SubcommandRunner define_iphone_import(CLI::App& command) {
  struct Options {
    DeviceImportOptions import;
    int64_t timeout = 600;
  };
  auto options = std::make_shared<Options>();
  add_device_import_options(command, options->import,
                            [&] { add_integer_option(command, "--timeout", options->timeout); });
  return [options] {
    return run_with_backups(options->import, [&] {
      return print_device_outcome(
          import_from_iphone(current_host(), options->import.request(), options->timeout));
    });
  };
}

SubcommandRunner define_iphone_repair(CLI::App&) {
  return [] { return print_result(repair_iphone_connection(current_host())); };
}

SubcommandRunner define_android_list(CLI::App& command) {
  auto limit = std::make_shared<int64_t>(30);
  add_integer_option(command, "--limit", *limit);
  return [limit] { return print_result(list_android_files(current_host(), *limit)); };
}

SubcommandRunner define_android_import(CLI::App& command) {
  auto options = std::make_shared<DeviceImportOptions>();
  add_device_import_options(command, *options);
  return [options] {
    return run_with_backups(*options,
                            [&] { return print_device_outcome(import_from_android(current_host(), options->request())); });
  };
}

}  // namespace plimber
