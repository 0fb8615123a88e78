// The phone helper tools under the project root, how they are made ready and run:
//
//   bin/PlimberAFCImport    iPhone files over AFC     (macOS: from tools/PlimberAFCImport.c)
//   bin/PlimberPhoneImport  diagnostics, PTP cameras  (macOS: from tools/PlimberPhoneImport.swift)
//   bin/PlimberMTPImport    Android over MTP          (macOS: from tools/PlimberMTPImport.c)
//
// On Linux the project's own build makes them, so a helper is ready when its executable exists.
// On macOS a helper is built with swiftc or clang when it is missing or older than its source and
// building is allowed (native_helper.h); a packaged application must carry it. Every failure is
// the source's error type with a ready text ("Не найден ...-helper: " and the path, or
// "Не удалось собрать ...-helper:" and the compiler's output). A compiler that cannot be started
// at all is not converted: CommandStartError. One call at a time per project root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "plimber/common/host.h"
#include "plimber/runner/command_runner.h"
#include "plimber/staging/device_import_run.h"

namespace plimber {

std::filesystem::path phone_helper_program(const Host& host);  // bin/PlimberPhoneImport
std::filesystem::path phone_helper_source(const Host& host);   // tools/PlimberPhoneImport.swift
std::filesystem::path afc_helper_program(const Host& host);    // bin/PlimberAFCImport
std::filesystem::path afc_helper_source(const Host& host);     // tools/PlimberAFCImport.c
std::filesystem::path mtp_helper_program(const Host& host);    // bin/PlimberMTPImport
std::filesystem::path mtp_helper_source(const Host& host);     // tools/PlimberMTPImport.c

// Where the MTP helper's build finds libmtp on macOS (include/libmtp.h, lib/libmtp.dylib).
inline constexpr const char* HOMEBREW_PREFIX = "/opt/homebrew";

// PlimberPhoneImport; throws IPhoneImportError.
void ensure_helper(const Host& host);
// PlimberAFCImport; throws IPhoneImportError.
void ensure_afc_helper(const Host& host);
// PlimberMTPImport; throws AndroidImportError. `homebrew` is where libmtp is looked for.
void ensure_mtp_helper(const Host& host, const std::filesystem::path& homebrew = HOMEBREW_PREFIX);

// A helper's download command line: <program> "download" "--output" <staging>, "--timeout" S when
// given, then "--limit" N and "--media" M (not for "all"), limit first or media first, then
// "--skip-manifest" FILE; each option only when it applies.
Command helper_download_command(const std::filesystem::path& program, const DownloadRequest& download,
                                std::optional<int64_t> timeout, bool limit_first);

// The environment children of this host get: Host::env, or this process's when that is empty.
std::map<std::string, std::string> helper_environment(const Host& host);

// Runs a helper to its end with the host's environment; `timeout_seconds` only where a caller
// imposes a limit (the Windows listings). Throws CommandStartError or CommandTimeout.
CommandResult run_helper(const Host& host, const Command& command,
                         std::optional<int> timeout_seconds = std::nullopt);

}  // namespace plimber
