#include "native/history/history.h"

#include <stdexcept>

#include "plimber/common/errors.h"
#include "plimber/runner/text_command.h"

namespace sorvena {

std::string load_history(const std::string& archive_path, const BackendSettings& settings) {
  std::string root = repo_root(settings);
  BackendCommand base = backend_base_command(root, settings);
  const BackendLaunch launch = backend_launch(base, {"history-json", "--archive", archive_path});

  plimber::CommandResult result;
  try {
    // The JSON and the failure text are the two streams apart; nothing is read from the user.
    result =
        plimber::run_text_command(launch.command, {.cwd = launch.options.cwd,
                                                   .env = launch.options.env,
                                                   .error_stream = plimber::ErrorStream::separate,
                                                   .null_stdin = true,
                                                   .new_process_group = launch.options.new_process_group});
  } catch (const plimber::CommandStartError& error) {
    throw std::runtime_error("Не удалось прочитать историю: " + plimber::os_error_text(error.error_number()));
  }
  if (result.exit_code == 0) return result.output;
  throw std::runtime_error(result.error_output);
}

}  // namespace sorvena
