/*
 * Runs the backend once per call and turns its printed text into an answer. Each run builds its
 * arguments, waits for run_backend_to_end and looks for a known phrase in the output. Exit status
 * 0 or 1 together with that phrase is an answer; anything else is thrown through failed_run. The
 * Russian phrases must therefore match what the backend prints, or a finished run would be
 * reported as failed.
 */
#include "native/backup/backup_runs.h"

#include <vector>

#include "native/process/backend_run.h"

namespace sorvena {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kProgressPrefix = "Резервная копия: ";

// The text from the first line starting with `title` to the end, trimmed.
std::string block_from(const std::string& out, const std::string& title) {
  const size_t start = out.find(title);
  // Without the title the whole output is kept.
  std::string text = start == std::string::npos ? out : out.substr(start);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The indented lines after `heading` in the text, each without its indent.
Json listed_after(const std::string& out, const std::string& heading) {
  Json list = Json::array();
  size_t at = out.find(heading);
  if (at == std::string::npos) return list;
  at = out.find('\n', at);
  // Here `at` is the newline before the line under test. The list ends at the first line not
  // indented by two spaces. If that newline ends the text, at + 1 equals its size, which compare()
  // accepts and finds unequal.
  while (at != std::string::npos && out.compare(at + 1, 2, "  ") == 0) {
    const size_t end = out.find('\n', at + 1);
    // Skips the newline and the two spaces. With `at` 10 and the next newline at 20, this takes 7
    // characters from position 13.
    list.push_back(out.substr(at + 3, (end == std::string::npos ? out.size() : end) - at - 3));
    at = end;
  }
  return list;
}

// The last line of standard output.
std::string last_line(std::string out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const size_t start = out.rfind('\n');
  return start == std::string::npos ? out : out.substr(start + 1);
}

}  // namespace

bool read_backup_progress(const std::string& line, BackupProgress& progress) {
  return read_counted_progress(kProgressPrefix, line, progress);
}

Json update_backup(const std::string& archive_path, const std::string& backup_path,
                   const std::function<void(const BackupProgress&)>& on_progress, const BackendSettings& settings) {
  // "--archive=<path>": a folder whose name begins with a dash stays a value.
  const BackendRunResult run = run_backend_to_end(
      {"backup", "--archive=" + archive_path, "--to=" + backup_path}, "Не удалось обновить резервную копию: ",
      settings, [&](const std::string& line) {
        BackupProgress progress;
        // Lines that are not progress are passed over, and an empty on_progress is allowed.
        if (on_progress && read_backup_progress(line, progress)) on_progress(progress);
      });
  // Status 1 alone does not show that the run got to its end, so the closing summary must be there
  // too.
  const bool answered = run.out.find("Итог резервного копирования") != std::string::npos;
  if ((run.exit_code == 0 || run.exit_code == 1) && answered)
    return Json{{"complete", run.exit_code == 0}, {"summary", block_from(run.out, "Итог резервного копирования")}};
  throw failed_run(run, {"Неверные параметры запуска резервного копирования.", "Не удалось обновить резервную копию."});
}

Json repair_archive(const std::string& archive_path, const std::string& from_path, const BackendSettings& settings) {
  const BackendRunResult run = run_backend_to_end({"repair", "--archive=" + archive_path, "--from=" + from_path},
                                                  "Не удалось восстановить файлы: ", settings);
  // A run with nothing to restore may print its own sentence in place of the summary, so either
  // one counts as an answer.
  const bool answered = run.out.find("Итог восстановления") != std::string::npos ||
                        run.out.find("Восстанавливать нечего") != std::string::npos;
  if ((run.exit_code == 0 || run.exit_code == 1) && answered) {
    Json restored = Json::array();
    // Each match gives one path, the text after "): " up to the end of its line; starting again at
    // at + 1 moves past the current match.
    for (size_t at = run.out.find("Восстановлено ("); at != std::string::npos; at = run.out.find("Восстановлено (", at + 1)) {
      const size_t colon = run.out.find("): ", at);
      const size_t end = run.out.find('\n', at);
      // A colon found on a later line lies beyond `end` and is refused. On a last line without a
      // newline `end` is npos, the largest value, so the test still passes and substr takes all
      // that remains.
      if (colon != std::string::npos && colon < end) restored.push_back(run.out.substr(colon + 3, end - colon - 3));
    }
    return Json{{"complete", run.exit_code == 0},
                {"summary", block_from(run.out, run.out.find("Итог восстановления") != std::string::npos
                                                    ? "Итог восстановления"
                                                    : "Восстанавливать нечего")},
                {"restored", restored},
                {"notFound", listed_after(run.out, "Не найдено, по-прежнему нет целой копии")}};
  }
  throw failed_run(run, {"Неверные параметры запуска восстановления.", "Не удалось восстановить файлы."});
}

std::string load_receipt(const std::string& archive_path, int64_t session_id, const BackendSettings& settings) {
  const BackendRunResult run =
      run_backend_to_end({"receipt", "--archive=" + archive_path, "--session", std::to_string(session_id), "--json"},
                         "Не удалось составить квитанцию: ", settings);
  const std::string line = last_line(run.out);
  // rfind from position 0 can match only at the start, so this is a prefix test. The line is
  // returned as printed, and output before it is ignored.
  if ((run.exit_code == 0 || run.exit_code == 1) && line.rfind("{\"session\"", 0) == 0) return line;
  throw failed_run(run, {"Неверные параметры запуска квитанции.", "Не удалось составить квитанцию."});
}

}  // namespace sorvena
