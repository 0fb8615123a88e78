/*
 * Defines command-line options and the validators behind them, plus folder checks that look at the
 * disk. Validators run while CLI11 parses and report a refusal by returning its text, where an
 * empty string means the value is accepted. The folder checks are separate functions that throw
 * UsageError, and they use the same path resolution as the rest of the program, so a source is
 * compared with the archive's real location.
 */
#include "plimber/cli/option_groups.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/day_folders.h"

namespace plimber {

void add_source_dest_options(CLI::App& command, SourceDestOptions& options) {
  add_folder_option(command, "--source", options.source, "Folder with source media files.");
  add_folder_option(command, "--dest", options.dest, "Archive destination folder.");
  add_media_option(command, options.media);
}

void add_media_option(CLI::App& command, std::string& media) {
  command.add_option("--media", media, "Media type to import.")
      ->check(one_of({"all", "photo", "video"}))
      ->capture_default_str();
}

void add_conversion_option(CLI::App& command, std::string& conversion) {
  command.add_option("--conversion", conversion, "Optional post-import conversion mode.")
      ->check(one_of({"original", "heic_jpeg"}))
      ->capture_default_str();
}

CLI::Option* add_folder_option(CLI::App& command, const std::string& name, std::string& value,
                               const std::string& help) {
  return command.add_option(name, value, help)->required()->check(not_empty_path());
}

// The value is rewritten in place, which takes effect only when the validator is attached as a
// transform. Example: " +010 " is trimmed to "+010", parsed as 10 and handed on as "10".
CLI::Validator whole_decimal_number(int64_t min, int64_t max) {
  return CLI::Validator(
      [min, max](std::string& value) -> std::string {
        const std::string text = trim(value);
        const size_t digits_from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        // Refuses an empty text and a sign with nothing after it, then anything but digits after
        // the sign. From here on text has at least one digit, so reading text[0] is valid.
        if (text.size() == digits_from ||
            !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits_from), text.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
          return "нужно целое десятичное число, а не «" + printable_text(value) + "»";
        // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        int64_t number = 0;
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
        // A number too large for int64_t comes back as an error code and not as a clamped value,
        // so it gets the same range message as one outside min and max.
        if (error != std::errc() || end != text.data() + text.size() || number < min || number > max)
          return "число " + text + " вне допустимого диапазона (от " + std::to_string(min) + " до " +
                 std::to_string(max) + ")";
        // Handed on without leading zeros, so the parser cannot take it for octal.
        value = std::to_string(number);
        return "";
      },
      "");
}

CLI::Validator not_empty_path() {
  return CLI::Validator(
      [](std::string& value) -> std::string { return value.empty() ? "путь не может быть пустым" : ""; }, "");
}

CLI::Validator one_of(std::initializer_list<const char*> choices) {
  // Copied into strings that the lambda owns, because the array behind an initializer_list does
  // not outlive the call, while the validator runs later during parsing.
  std::vector<std::string> words(choices.begin(), choices.end());
  return CLI::Validator(
      [words](std::string& value) -> std::string {
        if (std::find(words.begin(), words.end(), value) != words.end()) return "";
        std::string list;
        for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
        return "значение «" + printable_text(value) + "» не подходит, допустимы: " + list;
      },
      "");
}

// The order sets which message the user sees: existence first, then kind, then readability, and
// last the position relative to the archive.
void check_source_folder(const std::string& source, const std::string& dest) {
  const fs::path path(source);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is a file, so for the user the folder is just as
    // absent.
    if (errno == ENOENT || errno == ENOTDIR) throw UsageError("Папка не найдена: " + printable_text(source));
    throw UsageError("Нет доступа к папке: " + printable_text(source) + " (" +
                     explained_os_error_text(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) throw UsageError("Это не папка: " + printable_text(source));
  // stat succeeds on a folder whose contents may not be listed, so opening it is what shows that
  // it can be read.
  if (DIR* dir = ::opendir(path.c_str())) {
    ::closedir(dir);
  } else {
    throw UsageError("Нет доступа к папке: " + printable_text(source) + " (" +
                     explained_os_error_text(errno) + ")");
  }
  if (is_same_or_inside(path, resolve_archive_path(dest)))
    throw UsageError("Папка источника находится внутри архива: " + printable_text(source));
}

void check_archive_folder(const std::string& archive) {
  struct stat st;
  const fs::path path = expand_home(archive);
  // A failing stat is let through, since the archive may not exist yet.
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    throw UsageError("Это не папка: " + printable_text(archive));
  // Before the writer lock is taken, which would write into ".plimber".
  refuse_linked_folder(resolve_archive_path(archive) / ".plimber");
}

}  // namespace plimber
