// history-json: the archive's import history as one line of JSON, newest first.
#include <memory>

#include "plimber/cli/history_json.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/store/import_store.h"

namespace plimber {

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
    std::vector<ImportSession> sessions;
    {
      ImportStore store(options->archive);
      sessions = store.list_sessions(options->limit);
    }
    print_text(history_json(sessions) + "\n");
    return 0;
  };
}

}  // namespace plimber
