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

#include "plimber/cli/subcommands.h"
#include "plimber/common/errors.h"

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
};

// Line-buffered streams: every completed line reaches the reader at once. SIGPIPE is ignored,
// so a reader that went away turns writes into EPIPE failures, which the printers drop. Text is
// UTF-8 bytes throughout, so no encoding needs switching.
void set_up_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
}

void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::clearerr(stderr);
}

std::string usage_line(const std::string& command_name) {
  if (!command_name.empty()) return std::string("usage: ") + kProgram + " " + command_name + " [-h] [options]";
  std::string names;
  for (const auto& row : kSubcommands) names += std::string(names.empty() ? "" : ",") + row.name;
  return std::string("usage: ") + kProgram + " [-h] {" + names + "} ...";
}

// A command-line error: the usage line, then the error naming the program; status 2.
int usage_error(const std::string& command_name, const std::string& message) {
  write_stderr(usage_line(command_name) + "\n" + kProgram + ": error: " + message + "\n");
  return 2;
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
    return usage_error(active, error.what());
  }

  for (const auto& [command, runner] : runners) {
    if (!command->parsed()) continue;
    try {
      return runner();
    } catch (const UsageError& error) {
      return usage_error(command->get_name(), error.what());
    } catch (const std::exception& error) {
      write_stderr(std::string(kProgram) + " " + command->get_name() + ": команда завершилась с ошибкой\n" +
                   error_type_name(error) + ": " + error.what() + "\n");
      return 1;
    }
  }
  return usage_error("", "a sub-command is required");
}

}  // namespace plimber
