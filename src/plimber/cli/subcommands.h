// Each sub-command is defined by one function: it adds the sub-command's options to its CLI11
// command (their values live in state owned by the returned runner) and returns the runner,
// which does the work and gives the exit status. Failures are thrown (see command_line.h).
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace plimber {

using SubcommandRunner = std::function<int()>;
using SubcommandDefinition = SubcommandRunner (*)(CLI::App& command);

SubcommandRunner define_history_json(CLI::App& command);
// What the journal says about one archive file (file_info_command.cc).
SubcommandRunner define_file_info(CLI::App& command);

// The import engine's sub-commands (engine_commands.cc).
SubcommandRunner define_scan(CLI::App& command);
SubcommandRunner define_import(CLI::App& command);
SubcommandRunner define_resort(CLI::App& command);
SubcommandRunner define_reset_journal(CLI::App& command);
SubcommandRunner define_clear_staging(CLI::App& command);

// The phone sub-commands (device_commands.cc).
SubcommandRunner define_iphone_list(CLI::App& command);
SubcommandRunner define_iphone_debug(CLI::App& command);
SubcommandRunner define_iphone_ls(CLI::App& command);
SubcommandRunner define_iphone_first(CLI::App& command);
SubcommandRunner define_iphone_import(CLI::App& command);
SubcommandRunner define_iphone_repair(CLI::App& command);
SubcommandRunner define_android_list(CLI::App& command);
SubcommandRunner define_android_import(CLI::App& command);

// The archive check and the undo of one import (archive_trust_commands.cc).
SubcommandRunner define_verify(CLI::App& command);
SubcommandRunner define_undo(CLI::App& command);

// The backup, the repair and the receipt (backup_commands.cc).
SubcommandRunner define_backup(CLI::App& command);
SubcommandRunner define_repair(CLI::App& command);
SubcommandRunner define_receipt(CLI::App& command);

}  // namespace plimber
