/*
 * Decides from the project root, one environment variable and file times whether a helper
 * executable can be used as it is.
 */
#include "plimber/common/native_helper.h"

#include <system_error>

#include "plimber/common/text.h"

namespace plimber {

namespace fs = std::filesystem;

bool runs_packaged(const Host& host) {
  for (const fs::path& part : host.project_root) {
    if (ends_with(part.string(), ".app")) return true;
  }
  return false;
}

bool helper_build_allowed(const Host& host) {
  return host.getenv("PLIMBER_ALLOW_HELPER_BUILD") == "1" || !runs_packaged(host);
}

bool native_helper_is_current(const Host& host, const fs::path& program, const fs::path& source) {
  std::error_code ec;
  if (!fs::exists(program, ec)) return false;
  // Where building is not allowed a stale helper could not be replaced, so an existing one is
  // accepted without comparing times.
  if (!helper_build_allowed(host)) return true;
  const auto source_time = fs::last_write_time(source, ec);
  // A source whose time cannot be read makes the helper count as not current.
  if (ec) return false;
  const auto program_time = fs::last_write_time(program, ec);
  return !ec && program_time >= source_time;
}

}  // namespace plimber
