/*
 * Runs the backend as a child process, gathers both of its streams and turns a bad ending into an
 * error with readable text. run_backend_to_end does the run itself; run_backend_for_output builds
 * on it and hands a failed result to failed_run, which gets its message from standard error
 * through backend_failure_message. read_counted_progress works on one line at a time, in the form
 * on_line receives them, and keeps no state between calls.
 */
#include "native/process/backend_run.h"

#include <cstdlib>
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
  const BackendCommand base = backend_base_command(root, settings);
  const BackendLaunch launch = backend_launch(base, arguments);
  plimber::SpawnOptions options = launch.options;
  options.error_stream = plimber::ErrorStream::separate;
  options.null_stdin = true;
  auto failed = [&](int error) { return std::runtime_error(failure_prefix + plimber::os_error_text(error)); };

  std::unique_ptr<plimber::ChildProcess> child;
  try {
    child = std::make_unique<plimber::ChildProcess>(launch.command, options);
  } catch (const plimber::CommandStartError& error) {
    throw failed(error.error_number());
  }
  BackendRunResult result;
  // A read error is only noted in the callback and thrown after wait(), so the child is collected
  // before this function gives up on its output.
  int read_error = 0;
  const int output_fd = child->release_output();
  const int error_fd = child->release_error();
  plimber::read_output_lines(output_fd, error_fd, plimber::LineEnds::lf, [&](const plimber::OutputLine& line) {
    if (line.read_error != 0) {
      read_error = line.read_error;
      return;
    }
    const bool output = line.stream == plimber::OutputStream::output;
    (output ? result.out : result.err) += line.text + "\n";
    if (output && on_line) on_line(line.text);
  });
  result.exit_code = child->wait();
  if (child->wait_error() != 0) throw failed(child->wait_error());
  if (read_error != 0) throw failed(read_error);
  result.succeeded = result.exit_code == 0;
  return result;
}

namespace {

std::string without_trailing_line_ends(const std::string& err) {
  std::string text = err;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool is_backend_failure_report(const std::string& err) {
  const std::string text = without_trailing_line_ends(err);
  // A line end must remain after the trailing ones are cut, so the single line "sorvena import:
  // x\n" does not count as a report.
  return text.rfind("sorvena ", 0) == 0 && text.find('\n') != std::string::npos;
}

// For "sorvena import: failed\nOSError: disk: full\n" the first line is dropped and the rest is
// cut at its first ": ", which gives "disk: full"; later colons belong to the message.
std::string backend_failure_message(const std::string& err) {
  std::string text = without_trailing_line_ends(err);
  if (!is_backend_failure_report(text)) return text;
  const size_t first_line_end = text.find('\n');
  std::string rest = text.substr(first_line_end + 1);
  const size_t colon = rest.find(": ");
  return colon == std::string::npos ? rest : rest.substr(colon + 2);
}

std::string run_backend_for_output(const std::vector<std::string>& arguments, const std::string& failure_prefix,
                                   const BackendFailureTexts& texts, const BackendSettings& settings) {
  BackendRunResult run = run_backend_to_end(arguments, failure_prefix, settings);
  if (run.succeeded) return std::move(run.out);
  throw failed_run(run, texts);
}

DetailedError failed_run(const BackendRunResult& run, const BackendFailureTexts& texts) {
  return backend_failure(run.exit_code, backend_failure_message(run.err), run.err, texts);
}

// With the prefix "Files ", the line "Files 3/10 copied" gives done 3, total 10 and the whole
// line. `progress` is written only on success, so a caller keeps its last step when a line does
// not match.
bool read_counted_progress(std::string_view prefix, const std::string& line, CountedProgress& progress) {
  if (line.rfind(prefix, 0) != 0) return false;
  const char* p = line.c_str() + prefix.size();
  char* end = nullptr;
  const long long done = std::strtoll(p, &end, 10);
  // strtoll leaves `end` at `p` when it finds no number, which tells a missing count from a real
  // 0.
  if (end == p || *end != '/') return false;
  p = end + 1;
  const long long total = std::strtoll(p, &end, 10);
  if (end == p) return false;
  progress = {done, total, line};
  return true;
}

}  // namespace sorvena
