/*
 * Builds the macOS date helper when it is out of date, runs it on one file and turns its single
 * output line into a capture date. Each request checks readiness first, then starts the program,
 * then parses what it printed. Apart from a compiler that cannot be started, failures end as an
 * empty result.
 */
#include "plimber/media/date_helper.h"

#include <string>
#include <system_error>

#include "plimber/common/text.h"
#include "plimber/runner/text_command.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

bool build_date_helper(const Host& host) {
  const fs::path program = date_helper_program(host);
  const fs::path caches = host.project_root / ".build";
  const fs::path clang_cache = caches / "clang-module-cache";
  const fs::path swift_cache = caches / "swift-module-cache";
  // A folder that cannot be made lets the compiler fail, which only makes the helper not ready.
  std::error_code ec;
  fs::create_directories(program.parent_path(), ec);
  fs::create_directories(clang_cache, ec);
  fs::create_directories(swift_cache, ec);

  TextCommandOptions options;
  options.cwd = host.project_root.string();
  // The host's environment is copied and extended, which keeps the compiler's module caches under
  // the project's .build folder.
  auto env = host.env;
  env["CLANG_MODULE_CACHE_PATH"] = clang_cache.string();
  env["SWIFT_MODULE_CACHE_PATH"] = swift_cache.string();
  options.env = std::move(env);
  options.error_stream = ErrorStream::discarded;
  CommandResult result =
      run_text_command({"swiftc", date_helper_source(host).string(), "-o", program.string(), "-framework",
                        "Foundation", "-framework", "ImageIO", "-framework", "AVFoundation"},
                       options);
  return result.exit_code == 0;
}

}  // namespace

fs::path date_helper_program(const Host& host) { return host.project_root / "bin" / "PlimberMediaDate"; }

fs::path date_helper_source(const Host& host) {
  return host.project_root / "tools" / "PlimberMediaDate.swift";
}

// A current helper is accepted before anything else is asked, so it works even without its source
// or where building is not allowed. A build needs both.
bool ensure_date_helper(const Host& host) {
  if (native_helper_is_current(host, date_helper_program(host), date_helper_source(host))) return true;
  std::error_code ec;
  if (!fs::exists(date_helper_source(host), ec) || !helper_build_allowed(host)) return false;
  return build_date_helper(host);
}

std::optional<CaptureDate> parse_date_helper_output(std::string_view output) {
  const std::string text = trim(output);
  // One line only: a label that swallowed an earlier line is no label.
  if (text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  // The first colon followed by a space ends the label. "exif: 2024-05-01 13:45:10" splits into
  // "exif" and the time, whose own colons have no space after them.
  const auto separator = text.find(": ");
  if (separator == std::string::npos) return std::nullopt;
  auto time = parse_hyphen_time(std::string_view(text).substr(separator + 2));
  if (!time) return std::nullopt;
  return CaptureDate{*time, text.substr(0, separator)};
}

std::optional<CaptureDate> date_helper_capture_date(const Host& host, const fs::path& path) {
  // Stands outside the try block: a compiler that cannot start raises CommandStartError to the
  // caller, while a helper that cannot start gives nothing.
  if (!ensure_date_helper(host)) return std::nullopt;
  TextCommandOptions options;
  options.env = host.env;
  options.error_stream = ErrorStream::discarded;
  CommandResult result;
  try {
    result = run_text_command({date_helper_program(host).string(), path.string()}, options);
  } catch (const CommandStartError&) {
    return std::nullopt;
  }
  if (result.exit_code != 0) return std::nullopt;
  return parse_date_helper_output(result.output);
}

}  // namespace plimber
