// verify and undo: the archive checked against its journal, and one folder import taken back.
#include <memory>
#include <optional>
#include <string>

#include "plimber/cli/archive_writer.h"
#include "plimber/cli/json_text.h"
#include "plimber/cli/option_groups.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/host.h"
#include "plimber/common/paths.h"
#include "plimber/engine/archive_verify.h"
#include "plimber/engine/undo_import.h"
#include "plimber/engine/verify_marks.h"
#include "plimber/store/journal_soundness.h"

namespace plimber {

namespace {

// A setting for the kill-safety tests alone: undo kills itself after this many files.
constexpr const char* kUndoCrashVariable = "PLIMBER_TEST_UNDO_CRASH_AFTER";

// An unlisted kind, not just an untracked file, falls through to the last label. These labels
// serve the text form alone: verify_json writes the kind as it stands, so a reader of the JSON
// doesn't depend on this wording.
const char* finding_label(const std::string& kind) {
  if (kind == "changed") return "изменён";
  if (kind == "missing") return "пропал";
  if (kind == "outside_archive") return "пропущена запись журнала";
  return "не в журнале";
}

// Findings shown: all with limit 0, else the first `limit`.
size_t shown_count(size_t count, int64_t limit) {
  // The test for a positive limit comes first because 0 would otherwise cut the list to nothing.
  // With 50 findings, limit 20 gives 20 and limit 0 gives 50; with 5 findings, limit 20 gives 5.
  // The result never exceeds count, so callers can subtract it from the total without unsigned
  // wrap-around.
  return limit > 0 && static_cast<size_t>(limit) < count ? static_cast<size_t>(limit) : count;
}

// Builds the report for a person: the counts, then the verdict or the findings. The limit shortens
// just the list of findings; the counts and the total above the list stay whole. adopt is passed
// separately from the report so that the two adoption lines appear, even as zeros, when an
// adoption was asked for.
std::string verify_text(const VerifyReport& r, int64_t limit, bool adopt) {
  std::string text = "Итог проверки архива\n";
  text += "  проверено файлов: " + std::to_string(r.checked) + "\n";
  text += "  в порядке: " + std::to_string(r.intact) + "\n";
  text += "  изменено: " + std::to_string(r.changed) + "\n";
  text += "  пропало: " + std::to_string(r.missing) + "\n";
  text += "  не в журнале: " + std::to_string(r.untracked) + "\n";
  if (r.in_flight > 0) text += "  ещё записываются в журнал: " + std::to_string(r.in_flight) + "\n";
  if (adopt) {
    text += "  записано в журнал: " + std::to_string(r.adopted) + "\n";
    text += "  найдено на новом месте: " + std::to_string(r.found_moved) + "\n";
  }
  // The verdict rests on the findings list, not on the counts above, and the runner's exit status
  // uses the same test, so the two agree.
  if (r.findings.empty()) return text + "Архив в порядке: все файлы из журнала на месте и не изменены.\n";
  const size_t shown = shown_count(r.findings.size(), limit);
  text += "\nНайдено расхождений: " + std::to_string(r.findings.size()) + "\n";
  for (size_t i = 0; i < shown; ++i) {
    const VerifyFinding& f = r.findings[i];
    text += std::string("  ") + finding_label(f.kind) + ": " + f.path;
    if (!f.detail.empty()) text += " (" + f.detail + ")";
    text += "\n";
  }
  // Says that the list was cut: 50 findings with limit 20 end in a line for the other 30. Nothing
  // is added when the whole list was shown.
  if (shown < r.findings.size()) text += "  ... и ещё " + std::to_string(r.findings.size() - shown) + "\n";
  return text;
}

// Carries the same limit as the text form. The adoption counts and in_flight are written here in
// every case, while verify_text leaves them out when they don't apply, so a program reading this
// finds a fixed set of keys. The extra true goes with the first member of an object, which has no
// other member before it.
std::string verify_json(const VerifyReport& r, int64_t limit) {
  std::string out = "{";
  append_json_number(out, "checked", r.checked, true);
  append_json_number(out, "intact", r.intact);
  append_json_number(out, "changed", r.changed);
  append_json_number(out, "missing", r.missing);
  append_json_number(out, "untracked", r.untracked);
  append_json_number(out, "adopted", r.adopted);
  append_json_number(out, "found_moved", r.found_moved);
  const size_t shown = shown_count(r.findings.size(), limit);
  append_json_key(out, "findings");
  out += '[';
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    out += '{';
    append_json_key(out, "kind", true);
    append_json_string(out, r.findings[i].kind);
    append_json_key(out, "path");
    append_json_string(out, r.findings[i].path);
    append_json_key(out, "detail");
    append_json_string(out, r.findings[i].detail);
    out += '}';
  }
  out += ']';
  // Lets a reader tell a shortened findings array from a full one: 50 findings with limit 20 give
  // 30, and 0 means that nothing was left out.
  append_json_number(out, "more", static_cast<int64_t>(r.findings.size() - shown));
  append_json_number(out, "in_flight", r.in_flight);
  append_json_bool(out, "writer_running", r.writer_running);
  return out + "}";
}

// An import that was undone earlier gives an empty text instead of a summary of zeros; the runner
// still prints that text and returns 0. undo_json reports the same case through its already_undone
// member.
std::string undo_text(const UndoReport& r) {
  const std::string label = "№" + std::to_string(r.session_id);
  if (r.already_undone) return "";
  std::string text = "Итог отмены импорта " + label + "\n";
  text += "  удалено из архива: " + std::to_string(r.removed) + "\n";
  text += "  возвращено в исходную папку: " + std::to_string(r.restored) + "\n";
  text += "  оставлено в архиве: " + std::to_string(r.kept.size()) + "\n";
  text += "  уже не было в архиве: " + std::to_string(r.missing) + "\n";
  // The counts above are worded alike for a dry run and a real undo, so this closing line is what
  // tells them apart.
  if (r.dry_run) return text + "Ничего не изменено: это проверка (--dry-run).\n";
  return text + "Импорт " + label + " отменён.\n";
}

// Files left in the archive appear twice: kept is their number, and kept_files lists each one with
// its reason. The text form gives just the number. Unlike the findings of verify, this list has no
// limit.
std::string undo_json(const UndoReport& r) {
  std::string out = "{";
  append_json_number(out, "session_id", r.session_id, true);
  append_json_bool(out, "dry_run", r.dry_run);
  append_json_bool(out, "moved", r.moved);
  append_json_bool(out, "already_undone", r.already_undone);
  append_json_number(out, "removed", r.removed);
  append_json_number(out, "restored", r.restored);
  append_json_number(out, "kept", static_cast<int64_t>(r.kept.size()));
  append_json_number(out, "missing", r.missing);
  append_json_key(out, "kept_files");
  out += '[';
  for (size_t i = 0; i < r.kept.size(); ++i) {
    if (i) out += ", ";
    out += '{';
    append_json_key(out, "path", true);
    append_json_string(out, r.kept[i].path);
    append_json_key(out, "source_path");
    append_json_string(out, r.kept[i].source_path);
    append_json_key(out, "reason");
    append_json_string(out, r.kept[i].reason);
    out += '}';
  }
  return out + "]}";
}

}  // namespace

// Registers the options and returns the runner that does the work later. CLI11 writes parsed
// values into the fields bound here, after this function has returned, so the options live in a
// shared_ptr that the runner captures by value; a local struct would leave both with dangling
// references. The status comes from the full findings list: 1 when it holds anything, whatever
// --limit shows.
SubcommandRunner define_verify(CLI::App& command) {
  struct Options {
    std::string archive;
    int64_t limit = 20;
    bool json = false;
    bool adopt = false;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder to check.");
  command.add_option("--limit", options->limit, "Findings to show. Use 0 to show all.")
      ->transform(whole_decimal_number())
      ->capture_default_str();
  command.add_flag("--json", options->json, "Print the result as one line of JSON after the progress lines.");
  command.add_flag(
      "--adopt-untracked", options->adopt,
      "Record photos and videos the journal does not know, so imports treat them as duplicates.");
  return [options] {
    check_archive_folder(options->archive);
    VerifyOptions verify_options;
    verify_options.adopt_untracked = options->adopt;
    verify_options.progress = print_progress;
    // An adoption writes the journal; a plain check only reads and never waits for a writer.
    std::optional<ArchiveWriterLock> lock;
    // The lock sits in the optional until the runner returns, so for an adoption it covers the
    // check and the recording of the findings after it. Without --adopt-untracked the optional
    // stays empty.
    if (options->adopt) lock.emplace(lock_existing_archive(options->archive, activity::adopt));
    const VerifyReport report = verify_archive(options->archive, verify_options);
    // Kept so that a later import or repair brings damaged content back.
    const std::string marks_line =
        marks_recorded_line(record_verify_findings(resolve_archive_path(options->archive), report));
    // Printed before the result, since --json promises its line after the progress lines. An empty
    // line means there is nothing to tell.
    if (!marks_line.empty()) print_progress(marks_line);
    print_text(options->json ? verify_json(report, options->limit) + "\n"
                             : verify_text(report, options->limit, options->adopt));
    // Findings that an adoption settled count no more.
    return report.findings.empty() ? 0 : 1;
  };
}

// Follows the pattern of define_verify: shared options filled by parsing, then read by the runner.
// --session is required, so the 0 it starts with never reaches undo_import from the command line.
SubcommandRunner define_undo(CLI::App& command) {
  struct Options {
    std::string archive;
    int64_t session = 0;
    bool dry_run = false;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  add_folder_option(command, "--archive", options->archive, "Archive folder.");
  command.add_option("--session", options->session, "Import to undo: its id in history-json.")
      ->required()
      ->transform(whole_decimal_number(1));
  command.add_flag("--dry-run", options->dry_run, "Print what would happen and change nothing.");
  command.add_flag("--json", options->json, "Print the result as one line of JSON after the progress lines.");
  return [options] {
    check_archive_folder(options->archive);
    UndoOptions undo_options;
    undo_options.dry_run = options->dry_run;
    undo_options.progress = print_progress;
    const std::string crash_after = current_host().getenv(kUndoCrashVariable);
    // An unset or empty variable leaves the field as UndoOptions made it. Text that doesn't start
    // with a number makes std::stoll throw, which ends the command before the lock is taken.
    if (!crash_after.empty()) undo_options.crash_after_files = std::stoll(crash_after);
    // Taken before any step on disk; a dry run changes nothing and needs no lock.
    std::optional<ArchiveWriterLock> lock;
    if (!options->dry_run) lock.emplace(lock_existing_archive(options->archive, activity::undo));
    // Runs for a dry run as well. In a real undo it comes after the lock, so the journal is looked
    // at while this process holds the archive, and an exception here stops the command before
    // undo_import starts.
    require_journal_to_write(resolve_archive_path(options->archive));
    const UndoReport report = undo_import(options->archive, options->session, undo_options);
    // Files kept in the archive don't change the status: once undo_import has returned, the
    // command ends with 0, and the report alone tells what stayed behind.
    print_text(options->json ? undo_json(report) + "\n" : undo_text(report));
    return 0;
  };
}

}  // namespace plimber
