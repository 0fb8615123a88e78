#include "native/archive/quicklook.h"

#include <signal.h>

#include <algorithm>
#include <semaphore>
#include <thread>

#include "native/archive/cache_file.h"
#include "native/archive/media_types.h"
#include "plimber/common/file_handle.h"
#include "plimber/runner/child_process.h"
#include "plimber/runner/command_runner.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The first entry in listing order named *.png in any letter case that is a regular file.
std::optional<fs::path> first_png(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto extension = file_extension(it->path().filename().native());
    std::error_code type_error;
    if (extension == "png" && it->is_regular_file(type_error)) return it->path();
  }
  return std::nullopt;
}

// Renders at the same time, at most. Each run decodes a whole camera photo or video frame, often
// on several threads of its own; a page that asks for a year of HEICs would otherwise start one
// per worker and push every run past its time limit.
// Never destroyed: worker threads may still be rendering while the program ends.
std::counting_semaphore<64>& running_tools() {
  static auto* slots = new std::counting_semaphore<64>(
      static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency() / 3, 2u, 64u)));
  return *slots;
}

// Holds one slot for the length of a run.
class ToolSlot {
 public:
  ToolSlot() { running_tools().acquire(); }
  ~ToolSlot() { running_tools().release(); }
  ToolSlot(const ToolSlot&) = delete;
  ToolSlot& operator=(const ToolSlot&) = delete;
};

}  // namespace

QuickLookTool quicklook_tool(const plimber::Host& host) {
  QuickLookTool tool;
  tool.env = host.env;
  switch (host.os) {
    case plimber::Os::macos:
      tool.program = "qlmanage";
      break;
    case plimber::Os::linux:
      tool.program = (host.project_root / "bin" / "PlimberQuickLook").string();
      break;
    case plimber::Os::windows:
      break;
  }
  return tool;
}

std::optional<fs::path> ensure_quicklook_image(const QuickLookTool& tool, const fs::path& source,
                                               const fs::path& target, int size,
                                               std::chrono::milliseconds time_limit) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::nullopt;
  if (plimber::entry_exists(target)) return target;
  if (tool.program.empty()) return std::nullopt;

  fs::path scratch = target;
  scratch.replace_extension("tmp");
  remove_quietly(scratch);
  fs::create_directories(scratch, ec);
  if (ec) return std::nullopt;

  // The time limit counts from the start of the run, not from the wait for a slot.
  ToolSlot slot;
  using clock = std::chrono::steady_clock;
  const auto started = clock::now();
  std::optional<plimber::ChildProcess> child;
  try {
    plimber::SpawnOptions options;
    options.env = tool.env;
    options.null_stdin = true;
    options.null_stdout = true;
    child.emplace(std::vector<std::string>{tool.program, "-t", "-s", std::to_string(size), "-o", scratch.string(),
                                           source.string()},
                  options);
  } catch (const plimber::CommandStartError&) {
    return std::nullopt;
  }
  while (!child->poll()) {
    if (clock::now() - started > time_limit) {
      child->signal(SIGKILL);
      child->wait();
      remove_quietly(scratch);
      return std::nullopt;
    }
    std::this_thread::sleep_for(tool.poll_interval);
  }
  if (child->exit_code() != 0) {
    remove_quietly(scratch);
    return std::nullopt;
  }
  auto png = first_png(scratch);
  if (!png || !move_into_cache(*png, target)) return std::nullopt;
  remove_quietly(scratch);
  return target;
}

}  // namespace sorvena
