/*
 * Words a run's result and an import's counters as multi-line texts for the user.
 */
#include "plimber/runner/command_error.h"

#include <fmt/core.h>

#include "plimber/common/text.h"

namespace plimber {

std::string command_error(const std::string& message, const Command& command, const CommandResult& result) {
  std::string text =
      fmt::format("{}\nКод: {}\nКоманда: {}", message, result.exit_code, command_text(command));
  // Trimming comes first, so that output made of blank lines alone adds nothing, not even the
  // empty line; `result` keeps its full text.
  const std::string output = trim(result.output);
  if (!output.empty()) text += "\n\n" + output;
  return text;
}

std::string summary_text(const ImportSummary& summary) {
  return fmt::format("Всего файлов: {}\nФото и видео: {}\nНовых: {}\nДубликатов: {}\nИмпортировано: {}",
                     summary.total_seen, summary.media_found, summary.new_files, summary.duplicates,
                     summary.imported);
}

}  // namespace plimber
