/*
 * Locates the phone helper executables, makes them ready to run, builds their download command
 * lines and starts them. The three ensure functions each fill in a build description and pass it
 * to one shared template, which either accepts the existing executable, compiles it, or throws the
 * error type of that phone source. Callers ensure a helper first and run it afterwards, because
 * running does not check that the program is there. Compilers and helpers get the same base
 * environment, taken from the host.
 */
#include "plimber/devices/helper_tools.h"

#include <system_error>

#include "plimber/common/native_helper.h"
#include "plimber/common/paths.h"
#include "plimber/devices/device_errors.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Everything the shared template needs for one helper. The two texts are prefixes, so they end
// where the path or the compiler output is appended.
struct HelperBuild {
  fs::path program;
  fs::path source;
  const char* missing_text;  // followed by the path that is missing
  const char* failure_text;  // followed by a line feed and the compiler's output
  Command compiler;
  std::map<std::string, std::string> extra_env;
};

// Uses the overload with an error code, so a path that cannot be examined counts as missing and
// does not throw a filesystem error past the callers' own error types.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// `check_before_build` runs once building has been decided on (it may throw).
template <class Failure, class Check>
void ensure_native_helper(const Host& host, const HelperBuild& build, Check check_before_build) {
  // Outside macOS nothing is compiled: the source, the compiler command and the extra variables go
  // unused, and the executable's age does not matter.
  if (host.os != Os::macos) {
    if (!file_exists(build.program)) throw Failure(build.missing_text + printable_path(build.program));
    return;
  }
  // The order of these checks decides which path the user sees. When the helper is not current, a
  // missing source is reported by the source path; with the source present but building not
  // allowed, the program path is named.
  if (native_helper_is_current(host, build.program, build.source)) return;
  if (!file_exists(build.source)) throw Failure(build.missing_text + printable_path(build.source));
  if (!helper_build_allowed(host)) throw Failure(build.missing_text + printable_path(build.program));
  check_before_build();
  std::error_code ec;
  // A folder that cannot be made lets the compiler fail with its own message.
  fs::create_directories(build.program.parent_path(), ec);

  TextCommandOptions options;
  options.cwd = host.project_root.string();
  auto env = helper_environment(host);
  // Applied after the host's variables, so a helper's own setting wins over an inherited one of
  // the same name.
  for (const auto& [name, value] : build.extra_env) env[name] = value;
  options.env = std::move(env);
  const CommandResult result = run_text_command(build.compiler, options);
  if (result.exit_code != 0) throw Failure(std::string(build.failure_text) + "\n" + result.output);
}

}  // namespace

fs::path phone_helper_program(const Host& host) { return host.project_root / "bin" / "PlimberPhoneImport"; }
fs::path phone_helper_source(const Host& host) {
  return host.project_root / "tools" / "PlimberPhoneImport.swift";
}
fs::path afc_helper_program(const Host& host) { return host.project_root / "bin" / "PlimberAFCImport"; }
fs::path afc_helper_source(const Host& host) { return host.project_root / "tools" / "PlimberAFCImport.c"; }
fs::path mtp_helper_program(const Host& host) { return host.project_root / "bin" / "PlimberMTPImport"; }
fs::path mtp_helper_source(const Host& host) { return host.project_root / "tools" / "PlimberMTPImport.c"; }

// With timeout 60, limit 5 and a filter M other than "all", limit_first gives --timeout 60 --limit
// 5 --media M; otherwise the tail is --timeout 60 --media M --limit 5.
Command helper_download_command(const fs::path& program, const DownloadRequest& d,
                                std::optional<int64_t> timeout, bool limit_first) {
  Command command = {program.string(), "download", "--output", d.staging.string()};
  if (timeout) command.insert(command.end(), {"--timeout", std::to_string(*timeout)});
  const bool media = d.request.media_filter != "all";
  // This block and its twin below test opposite values of limit_first, so the limit is added at
  // most once.
  if (limit_first && d.request.limit)
    command.insert(command.end(), {"--limit", std::to_string(*d.request.limit)});
  if (media) command.insert(command.end(), {"--media", d.request.media_filter});
  if (!limit_first && d.request.limit)
    command.insert(command.end(), {"--limit", std::to_string(*d.request.limit)});
  if (d.skip_manifest) command.insert(command.end(), {"--skip-manifest", d.skip_manifest->string()});
  return command;
}

// The two sources are not merged: a Host::env with a single variable replaces the whole process
// environment, PATH included.
std::map<std::string, std::string> helper_environment(const Host& host) {
  return host.env.empty() ? process_environment() : host.env;
}

// A non-zero exit is returned, not thrown, so callers must look at exit_code themselves.
CommandResult run_helper(const Host& host, const Command& command, std::optional<int> timeout_seconds) {
  TextCommandOptions options;
  options.env = helper_environment(host);
  options.timeout_seconds = timeout_seconds;
  return run_text_command(command, options);
}

void ensure_helper(const Host& host) {
  const fs::path caches = host.project_root / ".build";
  const fs::path clang_cache = caches / "clang-module-cache";
  const fs::path swift_cache = caches / "swift-module-cache";
  HelperBuild build{
      phone_helper_program(host),
      phone_helper_source(host),
      "Не найден Swift-helper: ",
      "Не удалось собрать iPhone-helper:",
      {"swiftc", phone_helper_source(host).string(), "-o", phone_helper_program(host).string(), "-framework",
       "Foundation", "-framework", "ImageCaptureCore"},
      {{"CLANG_MODULE_CACHE_PATH", clang_cache.string()}, {"SWIFT_MODULE_CACHE_PATH", swift_cache.string()}}};
  // The cache folders are made only when a compile will follow, so a current helper leaves no
  // .build folder behind. Errors are ignored here, and swiftc then reports an unusable cache
  // itself.
  ensure_native_helper<IPhoneImportError>(host, build, [&] {
    std::error_code ec;
    fs::create_directories(clang_cache, ec);
    fs::create_directories(swift_cache, ec);
  });
}

void ensure_afc_helper(const Host& host) {
  // MobileDevice is a private framework, so its binary is given to the linker by full path, while
  // CoreFoundation goes by name.
  HelperBuild build{
      afc_helper_program(host),
      afc_helper_source(host),
      "Не найден AFC-helper: ",
      "Не удалось собрать AFC-helper:",
      {"clang", afc_helper_source(host).string(), "-o", afc_helper_program(host).string(), "-framework",
       "CoreFoundation", "/System/Library/PrivateFrameworks/MobileDevice.framework/MobileDevice"},
      {}};
  ensure_native_helper<IPhoneImportError>(host, build, [] {});
}

void ensure_mtp_helper(const Host& host, const fs::path& homebrew) {
  const fs::path include = homebrew / "include";
  const fs::path lib = homebrew / "lib";
  HelperBuild build{mtp_helper_program(host),
                    mtp_helper_source(host),
                    "Не найден MTP-helper: ",
                    "Не удалось собрать MTP-helper:",
                    {"clang", mtp_helper_source(host).string(), "-I", include.string(), "-L", lib.string(),
                     "-lmtp", "-o", mtp_helper_program(host).string()},
                    {}};
  // The libmtp check sits in the callback so that an already current helper is accepted without
  // the Homebrew files. Both the header and the library must exist, or the build stops before
  // clang is started.
  ensure_native_helper<AndroidImportError>(host, build, [&] {
    if (!file_exists(include / "libmtp.h") || !file_exists(lib / "libmtp.dylib"))
      throw AndroidImportError("Не найден libmtp. Установите libmtp через Homebrew: brew install libmtp");
  });
}

}  // namespace plimber
