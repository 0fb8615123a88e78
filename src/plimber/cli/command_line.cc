#include "plimber/cli/command_line.h"

#include <cxxabi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <CLI/CLI.hpp>

#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"
#include "plimber/devices/device_errors.h"

namespace plimber {

namespace {

constexpr const char* kProgram = "sorvena";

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
    {"iphone-debug", "Show ImageCaptureCore device diagnostics.", define_iphone_debug},
    {"iphone-ls", "List a directory through AFC.", define_iphone_ls},
    {"iphone-first", "Show the first media path found through AFC.", define_iphone_first},
    {"iphone-import", "Download files from iPhone and sort them into archive.", define_iphone_import},
    {"iphone-repair", "Restart the macOS iPhone USB connection service.", define_iphone_repair},
    {"android-list", "List files visible on a connected Android phone.", define_android_list},
    {"android-import", "Download files from Android and sort them into archive.", define_android_import},
    {"verify", "Check the archive against its import journal.", define_verify},
    {"undo", "Undo one folder import, leaving every file in at least one place.", define_undo},
};

// Line-buffered streams: every completed line reaches the reader at once. SIGPIPE is ignored,
// so a reader that went away turns writes into EPIPE failures, which the printers drop. Text is
// UTF-8 bytes throughout, so no encoding needs switching.
void set_up_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
}

// Error texts may carry arguments or paths that are not UTF-8; the stream stays UTF-8.
void write_stderr(const std::string& raw) {
  const std::string text = sanitize_utf8(raw);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::clearerr(stderr);
}

std::string subcommand_names(const char* separator) {
  std::string names;
  for (const auto& row : kSubcommands) names += std::string(names.empty() ? "" : separator) + row.name;
  return names;
}

std::string usage_line(const std::string& command_name) {
  if (!command_name.empty()) return std::string("usage: ") + kProgram + " " + command_name + " [-h] [options]";
  return std::string("usage: ") + kProgram + " [-h] {" + subcommand_names(",") + "} ...";
}

// A command-line error: the usage line, then the error naming the program; status 2.
int usage_error(const std::string& command_name, const std::string& message) {
  write_stderr(usage_line(command_name) + "\n" + kProgram + ": error: " + message + "\n");
  return 2;
}

// CLI11 reports an unknown first word as a missing sub-command; name the word instead.
std::string parse_error_text(const CLI::ParseError& error, int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-')
    return std::string("unknown sub-command '") + argv[1] + "' (choose from " + subcommand_names(", ") + ")";
  return error.what();
}

// Any other failure: a first line saying which command failed, a last line naming the error and
// its message; status 1.
int failure(const std::string& command_name, const std::string& type, const std::string& message) {
  write_stderr(std::string(kProgram) + " " + command_name + ": команда завершилась с ошибкой\n" + type + ": " +
               message + "\n");
  return 1;
}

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
  std::vector<std::pair<CLI::App*, SubcommandRunner>> runners;
  for (const auto& row : kSubcommands) {
    CLI::App* command = app.add_subcommand(row.name, row.help);
    runners.emplace_back(command, row.define(*command));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::string active;
    for (const auto& [command, runner] : runners)
      if (command->parsed()) active = command->get_name();
    return usage_error(active, active.empty() ? parse_error_text(error, argc, argv) : error.what());
  }

  for (const auto& [command, runner] : runners) {
    if (!command->parsed()) continue;
    try {
      return runner();
    } catch (const UsageError& error) {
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
  return usage_error("", "a sub-command is required");
}

}  // namespace plimber
