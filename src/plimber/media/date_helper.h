// The macOS date helper: project root/bin/PlimberMediaDate, built on demand in a development tree
// from tools/PlimberMediaDate.swift. Readiness is decided anew for every file; nothing is
// remembered between calls. Programs run with the host's environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "plimber/common/host.h"
#include "plimber/common/native_helper.h"
#include "plimber/media/capture_date.h"

namespace plimber {

std::filesystem::path date_helper_program(const Host& host);
std::filesystem::path date_helper_source(const Host& host);

// Whether the helper can be run now, building it with swiftc when allowed and out of date.
// Throws CommandStartError when the compiler cannot be started.
bool ensure_date_helper(const Host& host);

// The helper's whole output, trimmed: one line "label: 2024-05-01 13:45:10", else nothing.
std::optional<CaptureDate> parse_date_helper_output(std::string_view output);

// Runs the helper on one file (after ensure_date_helper); nothing when it is not ready, cannot
// start, fails or prints anything else than one date line.
std::optional<CaptureDate> date_helper_capture_date(const Host& host, const std::filesystem::path& path);

}  // namespace plimber
