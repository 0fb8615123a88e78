/*
 * Has the backend check an archive or undo an import, and returns the JSON object it prints last.
 * The exit status and that last line together decide between a result and an exception. The two
 * commands differ on status 1: the check accepts it when a result came with it, the undo takes it
 * as a failure.
 */
#include "native/history/archive_trust.h"

#include <stdexcept>

#include "native/process/backend_run.h"

namespace sorvena {

namespace {

using Json = nlohmann::ordered_json;

// The trailing space belongs to the prefix, so the count follows it directly.
constexpr std::string_view kProgressPrefix = "Проверяю архив: ";

// The result is the last line of standard output, a JSON object; nothing when there is none.
bool last_json_object(const std::string& out, Json& value) {
  // Collected output ends each line with a newline, so these go first or the last line would be
  // empty. From "a\n{}\n" this leaves "a\n{}", and the text after the remaining newline is "{}".
  std::string text = out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t start = text.rfind('\n');
  const std::string line = start == std::string::npos ? text : text.substr(start + 1);
  if (line.empty() || line.front() != '{') return false;
  // With exceptions switched off, broken JSON yields a discarded value, which is not an object.
  // `value` is overwritten even when the answer is false.
  value = Json::parse(line, nullptr, false);
  return value.is_object();
}

}  // namespace

bool read_verify_progress(const std::string& line, VerifyProgress& progress) {
  return read_counted_progress(kProgressPrefix, line, progress);
}

Json verify_archive(const std::string& archive_path, bool adopt_untracked,
                    const std::function<void(const VerifyProgress&)>& on_progress,
                    const BackendSettings& settings) {
  // "--archive=<path>": a folder whose name begins with a dash stays a value.
  std::vector<std::string> args = {"verify", "--archive=" + archive_path, "--json", "--limit",
                                   std::to_string(kVerifyFindingsShown)};
  if (adopt_untracked) args.push_back("--adopt-untracked");
  const BackendRunResult run =
      run_backend_to_end(args, "Не удалось проверить архив: ", settings, [&](const std::string& line) {
        VerifyProgress progress;
        // The callback is tested first because calling an empty std::function throws. Lines that
        // are not progress are passed over here but remain in run.out.
        if (on_progress && read_verify_progress(line, progress)) on_progress(progress);
      });
  // Exit status 1 with a result means findings, not a failure.
  Json result;
  // Status 1 without a JSON object is still a failure, and so is any other status even if an
  // object was printed.
  if ((run.exit_code == 0 || run.exit_code == 1) && last_json_object(run.out, result)) return result;
  throw failed_run(run, {"Неверные параметры запуска проверки архива.", "Не удалось проверить архив."});
}

Json undo_import(const std::string& archive_path, int64_t session_id, bool dry_run,
                 const BackendSettings& settings) {
  std::vector<std::string> args = {"undo", "--archive=" + archive_path, "--session",
                                   std::to_string(session_id), "--json"};
  if (dry_run) args.push_back("--dry-run");
  const BackendRunResult run = run_backend_to_end(args, "Не удалось отменить импорт: ", settings);
  Json result;
  if (run.succeeded && last_json_object(run.out, result)) return result;
  throw failed_run(run, {"Неверные параметры запуска отмены импорта.", "Не удалось отменить импорт."});
}

}  // namespace sorvena
