/*
 * Runs the backend to its end and collects both output streams and the exit status. A non-zero
 * status is not an exception here: it is returned for the caller to judge. Exceptions stand for a
 * run that could not be started, read or waited for, and carry the caller's prefix with the
 * system's error text.
 */
#include "native/history/backend_run.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "plimber/common/errors.h"
#include "plimber/runner/child_process.h"
#include "plimber/runner/output_lines.h"

namespace sorvena {

BackendRunResult run_backend_to_end(const std::vector<std::string>& arguments, const std::string& failure_prefix,
                                    const BackendSettings& settings,
                                    const std::function<void(const std::string& line)>& on_line) {
  const std::string root = repo_root(settings);
  const BackendCommand base = backend_base_command(root, (std::filesystem::path(root) / "src").string(), settings);
  const BackendLaunch launch = backend_launch(base, arguments);
  plimber::SpawnOptions options = launch.options;
  options.error_stream = plimber::ErrorStream::separate;
  options.null_stdin = true;
  auto failed = [&](int error) { return std::runtime_error(failure_prefix + plimber::os_error_text(error)); };

  std::unique_ptr<plimber::ChildProcess> child;
  try {
    child = std::make_unique<plimber::ChildProcess>(launch.command, options);
  } catch (const plimber::CommandStartError& error) {
    // Only a failed start is reworded; anything else thrown here passes through unchanged.
    throw failed(error.error_number());
  }
  BackendRunResult result;
  int read_error = 0;
  const int output_fd = child->release_output();
  const int error_fd = child->release_error();
  // Both streams are drained before the wait, because a child blocked on a full pipe would never
  // exit.
  plimber::read_output_lines(output_fd, error_fd, plimber::LineEnds::lf, [&](const plimber::OutputLine& line) {
    if (line.read_error != 0) {
      // Only noted for now, so that the child is still waited for before the error is thrown.
      read_error = line.read_error;
      return;
    }
    const bool output = line.stream == plimber::OutputStream::output;
    (output ? result.out : result.err) += line.text + "\n";
    if (output && on_line) on_line(line.text);
  });
  result.exit_code = child->wait();
  // Checked before the status is used, since a failed wait leaves no meaningful exit code.
  if (child->wait_error() != 0) throw failed(child->wait_error());
  if (read_error != 0) throw failed(read_error);
  result.succeeded = result.exit_code == 0;
  return result;
}

}  // namespace sorvena
