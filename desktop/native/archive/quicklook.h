// The QuickLook procedure: one picture of a file rendered by an outside tool into a scratch
// folder and moved into the cache. On macOS the tool is the system's "qlmanage"; on Linux our own
// bin/PlimberQuickLook of the project root, which takes the same arguments and writes
// <folder>/<file name>.png. The host record decides, so every branch runs in tests on Linux.
//
// The tool runs as "<tool> -t -s <size> -o <scratch> <source>" with its output discarded, started
// through the backend's runner; it is polled every 50 ms and killed once it has run longer than
// the time limit. At most a third of the processors' worth of runs go at once (the time limit
// starts when a run does). The scratch folder is the target with the extension "tmp". The PNG it produced
// is renamed onto the target, so the target only ever appears complete. Thread-safe; two runs for
// the same target may race, and the last rename wins.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "plimber/common/host.h"

namespace sorvena {

inline constexpr int kQuickLookThumbnailSeconds = 8;
inline constexpr int kQuickLookPreviewSize = 1600;
inline constexpr int kQuickLookPreviewSeconds = 14;

struct QuickLookTool {
  // A path, or a bare name looked up in the PATH of `env`; empty: no tool on this system.
  std::string program;
  // The tool's complete environment; absent: this process's.
  std::optional<std::map<std::string, std::string>> env;
  std::chrono::milliseconds poll_interval{50};
};

// "qlmanage" on macOS, <project root>/bin/PlimberQuickLook on Linux, none on Windows.
QuickLookTool quicklook_tool(const plimber::Host& host);

// The target when it exists already or was made now; nothing when the tool is missing, fails,
// runs out of time or writes no PNG.
std::optional<std::filesystem::path> ensure_quicklook_image(const QuickLookTool& tool,
                                                            const std::filesystem::path& source,
                                                            const std::filesystem::path& target, int size,
                                                            std::chrono::milliseconds time_limit);

}  // namespace sorvena
