// The command line every helper takes: a sub-command word, then options in any order.
//   list     --timeout S --limit N
//   ls       --path P --timeout S
//   first    --timeout S
//   download --output DIR [--timeout S] [--media all|photo|video] [--limit N] [--skip-manifest FILE]
//   debug    --timeout S
// A wrong command line prints a usage text on standard error and means exit status 2.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "download_run.h"
#include "progress_lines.h"

namespace device_import {

struct HelperCommand {
  std::string name;
  int timeout_seconds = 0;
  std::optional<int64_t> limit;
  std::string media = "all";
  std::string path = "/";
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> skip_manifest;
};

// `subcommands` are the words this helper knows; `default_timeout` applies without --timeout.
// Returns the command, or the error text when the command line is wrong.
struct ParsedCommand {
  std::optional<HelperCommand> command;
  std::string error;
};
ParsedCommand parse_helper_command(int argc, const char* const* argv, const std::set<std::string>& subcommands,
                                   int default_timeout);

// Prints "<program>: <error>" and the usage for `subcommands` on standard error; returns 2.
int usage_failure(const std::string& program, const std::set<std::string>& subcommands, const std::string& error);

// The download's options from a parsed "download" command.
DownloadOptions download_options(const HelperCommand& command);

// Runs a sub-command whose `body` opens the phone and returns the exit status, with the SIGTERM
// handling of cancellation.h in place. A DeviceError that escapes it is shown to the user (after
// `before_error`, when given) and means 1; a stop by SIGTERM means 143.
int run_helper_command(ProgressLines& lines, const std::function<int()>& body,
                       const std::function<void()>& before_error = {});

}  // namespace device_import
