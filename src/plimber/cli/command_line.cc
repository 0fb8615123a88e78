/*
 * Turns a command line into one sub-command's run and its result into an exit status. Each row of
 * a table registers its options with CLI11 and hands back a runner; after parsing, the runner of
 * the chosen command is called. Parse errors and a runner's UsageError end as a Russian message
 * with status 2, other failures as status 1, and otherwise the runner's own status is returned.
 * The streams must be set up before anything is printed.
 */
#include "plimber/cli/command_line.h"

#include <cxxabi.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"
#include "plimber/devices/device_errors.h"

namespace plimber {

namespace {

// Serves both as CLI11's application name and as the start of error lines, so help and errors name
// the same program.
constexpr const char* kProgram = "sorvena";

// define is called once per row before parsing, for every command and not just the chosen one, so
// it should only register options and leave the work to the runner it returns.
struct SubcommandRow {
  const char* name;
  const char* help;
  SubcommandDefinition define;
};

// Every sub-command, in the order help lists them.
const SubcommandRow kSubcommands[] = {
    {"scan", "Preview media import plan.", define_scan},
    {"import", "Copy or move media into the archive.", define_import},
    {"resort", "Re-sort an existing archive using embedded metadata.", define_resort},
    {"reset-journal", "Clear duplicate/import journal for an archive.", define_reset_journal},
    {"clear-staging", "Remove old temporary iPhone staging folders.", define_clear_staging},
    {"history-json", "Print import history as JSON.", define_history_json},
    {"file-info", "Print what the import journal knows about one archive file as JSON.", define_file_info},
    {"iphone-list", "List files visible on a connected iPhone.", define_iphone_list},
    {"iphone-debug", "Show iPhone connection diagnostics.", define_iphone_debug},
    {"iphone-ls", "List a directory through AFC.", define_iphone_ls},
    {"iphone-first", "Show the first media path found through AFC.", define_iphone_first},
    {"iphone-import", "Download files from iPhone and sort them into archive.", define_iphone_import},
    {"iphone-repair", "Restart the iPhone USB connection service (asks for the administrator password).", define_iphone_repair},
    {"android-list", "List files visible on a connected Android phone.", define_android_list},
    {"android-import", "Download files from Android and sort them into archive.", define_android_import},
    {"verify", "Check the archive against its import journal.", define_verify},
    {"undo", "Undo one folder import, leaving every file in at least one place.", define_undo},
    {"backup", "Bring a backup archive up to date with the archive.", define_backup},
    {"repair", "Take missing or damaged archive files back from a backup or a folder.", define_repair},
    {"receipt", "Tell which files of an import's source are safe to delete.", define_receipt},
};

// Line-buffered streams: every completed line reaches the reader at once. SIGPIPE is ignored,
// so a reader that went away turns writes into EPIPE failures, which the printers drop. Text is
// UTF-8 bytes throughout, so no encoding needs switching.
void set_up_streams() {
  // setvbuf has to precede any other operation on a stream, which is why run_backend calls this
  // function first.
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
}

// Error texts may carry arguments or paths that are not UTF-8; the stream stays UTF-8.
void write_stderr(const std::string& raw) {
  const std::string text = sanitize_utf8(raw);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  // A write to a reader that has gone sets the stream's error flag; clearing it drops the failure.
  std::clearerr(stderr);
}

// Built from the table, so a new row appears in the error messages by itself. The separator goes
// before every name but the first: "scan, import, resort".
std::string subcommand_names(const char* separator) {
  std::string names;
  for (const auto& row : kSubcommands) names += std::string(names.empty() ? "" : separator) + row.name;
  return names;
}

// A command-line error: one Russian line naming the program and the problem, then where help is;
// status 2. Nothing in English reaches the user for a mistake they can make.
int usage_error(const std::string& command_name, const std::string& message) {
  // The help hint points as close to the mistake as is known: "sorvena verify --help" with a
  // command name, "sorvena --help" with an empty one.
  const std::string command =
      command_name.empty() ? std::string(kProgram) : std::string(kProgram) + " " + command_name;
  write_stderr(std::string(kProgram) + ": ошибка: " + message + "\nСправка: " + command + " --help\n");
  return 2;
}

// The text after "<prefix>" in `text`, or nothing.
std::optional<std::string> after(const std::string& text, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // doesn't scan the rest.
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  return text.substr(prefix.size());
}

// The option a CLI11 message starts with ("--limit: ..."), or empty.
std::string leading_option(const std::string& text) {
  // Cuts at the first colon followed by a space, so later colons in the message don't matter.
  // Callers skip those two characters themselves.
  const size_t colon = text.find(": ");
  return colon == std::string::npos ? "" : text.substr(0, colon);
}

// CLI11's English parse errors in Russian, by kind; the option names and values are kept.
std::string russian_parse_error(const CLI::ParseError& error, int argc, char** argv) {
  // The class of the error picks the branch, and the wording of its message supplies the details.
  // Branches that search the English text fall back to a general sentence when the expected words
  // are absent, so a changed CLI11 message loses detail but still gets an answer.
  const std::string text = error.what();
  // The argument is a null pointer used just for its type and never dereferenced. dynamic_cast
  // also accepts classes derived from that type.
  const auto is = [&error](auto* kind) { return dynamic_cast<decltype(kind)>(&error) != nullptr; };
  if (is(static_cast<const CLI::RequiredError*>(nullptr))) {
    if (text.find("subcommand") != std::string::npos || text.find("Subcommand") != std::string::npos) {
      // A first argument that isn't an option is taken for a mistyped command: "sorvena imprt" is
      // told that imprt is unknown, while "sorvena" alone is told that no command was given.
      if (argc > 1 && argv[1][0] != '-')
        return "неизвестная команда «" + printable_text(argv[1]) + "» (допустимы: " + subcommand_names(", ") +
               ")";
      return "не указана команда (допустимы: " + subcommand_names(", ") + ")";
    }
    const size_t required = text.find(" is required");
    // "--session is required" leaves "--session".
    if (required != std::string::npos) return "не указан обязательный параметр " + text.substr(0, required);
    return "не указаны обязательные параметры";
  }
  if (is(static_cast<const CLI::ExtrasError*>(nullptr))) {
    if (argc > 1 && argv[1][0] != '-' && text.find(argv[1]) != std::string::npos)
      return "неизвестная команда «" + printable_text(argv[1]) + "» (допустимы: " + subcommand_names(", ") +
             ")";
    // The last colon is used here, so only the arguments after it are kept; without one the whole
    // message is shown.
    const size_t colon = text.rfind(": ");
    return "лишние аргументы: " + printable_text(colon == std::string::npos ? text : text.substr(colon + 2));
  }
  if (is(static_cast<const CLI::ValidationError*>(nullptr))) {
    const std::string option = leading_option(text);
    if (!option.empty()) return "параметр " + option + ": " + printable_text(text.substr(option.size() + 2));
    return printable_text(text);
  }
  if (is(static_cast<const CLI::ConversionError*>(nullptr))) {
    if (auto rest = after(text, "Could not convert: ")) {
      // "Could not convert: --limit = abc" splits into the option "--limit" and the value "abc";
      // the 3 skips the equals sign and the spaces round it.
      const size_t equals = rest->find(" = ");
      if (equals != std::string::npos)
        return "параметр " + rest->substr(0, equals) + ": значение «" +
               printable_text(rest->substr(equals + 3)) + "» не подходит";
    }
    return "значение параметра не подходит: " + printable_text(text);
  }
  if (is(static_cast<const CLI::ArgumentMismatch*>(nullptr))) {
    const std::string option = leading_option(text);
    // Must come before the general case below, which would report a missing value as a wrong
    // number of values.
    if (text.find("missing") != std::string::npos && !option.empty())
      return "у параметра " + option + " нет значения";
    if (!option.empty()) return "у параметра " + option + " неверное число значений";
    return "неверное число значений у параметра";
  }
  if (is(static_cast<const CLI::ExcludesError*>(nullptr)) ||
      is(static_cast<const CLI::RequiresError*>(nullptr)))
    return "несовместимые параметры: " + printable_text(text);
  return "неверная командная строка: " + printable_text(text);
}

// Any other failure: a first line saying which command failed, a last line naming the error and
// its message; status 1.
int failure(const std::string& command_name, const std::string& type, const std::string& message) {
  // The command name is in the first line and the error type in the last, so a caller that keeps
  // only the last line still has the cause.
  write_stderr(std::string(kProgram) + " " + command_name + ": команда завершилась с ошибкой\n" + type + ": " +
               message + "\n");
  return 1;
}

// typeid on a reference to a polymorphic object gives the class actually thrown, not
// std::exception. The demangled text is allocated with malloc, hence std::free; if demangling
// fails, the raw name is used. Only the part after the last "::" is kept: "plimber::Error" becomes
// "Error".
std::string error_type_name(const std::exception& error) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : typeid(error).name();
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

int run_backend(int argc, char** argv) {
  set_up_streams();

  CLI::App app("НОЛИКА import backend.", kProgram);
  app.require_subcommand(1, 1);
  // Pairs each command with its runner, since which of them was chosen is known only after
  // parsing.
  std::vector<std::pair<CLI::App*, SubcommandRunner>> runners;
  for (const auto& row : kSubcommands) {
    CLI::App* command = app.add_subcommand(row.name, row.help);
    runners.emplace_back(command, row.define(*command));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    // The help classes derive from CLI::ParseError, so they are caught first; otherwise a request
    // for help would be reported as a usage error with status 2.
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // Stays empty when no sub-command was reached, and the hint then points to the general help.
    std::string active;
    for (const auto& [command, runner] : runners)
      if (command->parsed()) active = command->get_name();
    return usage_error(active, russian_parse_error(error, argc, argv));
  }

  for (const auto& [command, runner] : runners) {
    if (!command->parsed()) continue;
    try {
      return runner();
    } catch (const UsageError& error) {
      // Mistakes that only a runner can notice, such as a backup folder inside the archive, get
      // the same form and status as parse errors. This handler must stay ahead of the one for
      // std::exception.
      return usage_error(command->get_name(), error.what());
    } catch (const DeviceImportError& error) {
      // A phone source's own failure is a ready text for the user, shown where the lines go.
      print_text(std::string(error.what()) + "\n");
      return 1;
    } catch (const std::exception& error) {
      return failure(command->get_name(), error_type_name(error), error.what());
    } catch (...) {
      return failure(command->get_name(), "Error", "неизвестная ошибка");
    }
  }
  // require_subcommand(1, 1) makes parsing throw when no command is given, so this line just gives
  // the function a result if no runner was chosen.
  return usage_error("", "не указана команда (допустимы: " + subcommand_names(", ") + ")");
}

}  // namespace plimber
