/*
 * Turns a helper's argument list into a checked command, and runs a command's body with errors
 * mapped to exit statuses. parse_helper_command stops at the first mistake and returns its text,
 * which usage_failure prints with status 2. A good download command passes through
 * download_options on its way to run_download. run_helper_command deals with a DeviceError thrown
 * by the body, such as one from opening the phone.
 */
#include "helper_command_line.h"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "cancellation.h"

namespace device_import {

namespace {

std::optional<int64_t> whole_number(const std::string& text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so "10s" leaves `end` before the s and
  // is refused. Empty text and overflow set `error`; "-1" parses and fails the sign check.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

ParsedCommand parse_helper_command(int argc, const char* const* argv, const std::set<std::string>& subcommands,
                                   int default_timeout) {
  if (argc < 2) return {std::nullopt, "не указана команда"};
  HelperCommand command;
  command.name = argv[1];
  command.timeout_seconds = default_timeout;
  if (!subcommands.count(command.name)) return {std::nullopt, "неизвестная команда: " + command.name};
  // Options go in pairs, and the second word is taken as the value even if it starts with dashes.
  // A repeated option overwrites the earlier one.
  for (int i = 2; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return {std::nullopt, "нет значения у " + option};
    const std::string value = argv[i + 1];
    if (option == "--timeout" || option == "--limit") {
      std::optional<int64_t> number = whole_number(value);
      if (!number) return {std::nullopt, fmt::format("{} ждёт целое неотрицательное число, а не «{}»", option, value)};
      if (option == "--timeout") {
        // Capped before the cast: 5000000000 would not fit an int and becomes 1000000.
        command.timeout_seconds = static_cast<int>(std::min<int64_t>(*number, 1'000'000));
      } else {
        command.limit = *number;
      }
    } else if (option == "--media") {
      if (value != "all" && value != "photo" && value != "video") {
        return {std::nullopt, "--media ждёт all, photo или video, а не «" + value + "»"};
      }
      command.media = value;
    } else if (option == "--path") {
      command.path = value;
    } else if (option == "--output") {
      command.output = value;
    } else if (option == "--skip-manifest") {
      command.skip_manifest = value;
    } else {
      return {std::nullopt, "неизвестный параметр: " + option};
    }
  }
  // Checked after the loop, since --output may come last.
  if (command.name == "download" && !command.output) return {std::nullopt, "download требует --output"};
  return {command, ""};
}

int usage_failure(const std::string& program, const std::set<std::string>& subcommands, const std::string& error) {
  std::string usage;
  for (const std::string& name : subcommands) {
    usage += "  " + program + " " + name;
    if (name == "list") usage += " --timeout S --limit N";
    if (name == "ls") usage += " --path P --timeout S";
    if (name == "first" || name == "debug") usage += " --timeout S";
    if (name == "download") usage += " --output DIR [--timeout S] [--media all|photo|video] [--limit N] [--skip-manifest FILE]";
    usage += "\n";
  }
  std::fprintf(stderr, "%s: %s\nИспользование:\n%s", program.c_str(), error.c_str(), usage.c_str());
  return 2;
}

DownloadOptions download_options(const HelperCommand& command) {
  DownloadOptions options;
  options.output = command.output.value_or("");
  options.media = command.media;
  options.limit = command.limit;
  options.skip_manifest = command.skip_manifest;
  options.timeout_seconds = command.timeout_seconds;
  return options;
}

int run_helper_command(ProgressLines& lines, const std::function<int()>& body,
                       const std::function<void()>& before_error) {
  const std::atomic<bool>& stopped = termination_flag();  // handlers in place before the phone opens
  try {
    // Exceptions other than DeviceError pass through to the caller.
    return body();
  } catch (const DeviceError& error) {
    // A stop can surface as a DeviceError; it then ends quietly with the cancelled status, without
    // before_error or a message.
    if (stopped.load()) return kCancelledExitStatus;
    if (before_error) before_error();
    report_device_error(lines, error);
    return 1;
  }
}

}  // namespace device_import
