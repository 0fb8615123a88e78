// The command line of PlimberQuickLook, the same as "qlmanage -t -s <size> -o <folder> <file>...":
// for every file it writes "<folder>/<file name>.png", a picture whose longer side is <size>
// pixels. Exit status 0 when every file was rendered, 1 when one was not, 2 for a bad command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quicklook {

struct RenderRequest {
  int size = 0;
  std::string output_folder;
  std::vector<std::string> files;
};

// Nothing (and a message in `error`) when the arguments are not of that form.
std::optional<RenderRequest> parse_render_request(const std::vector<std::string>& args, std::string& error);

}  // namespace quicklook
