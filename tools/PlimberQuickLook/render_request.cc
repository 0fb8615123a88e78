/*
 * Reads the arguments in one left-to-right pass and stops at the first bad one with a message in
 * `error`. Whether everything required was given is checked only after the pass, so options and
 * files may be mixed in any order.
 */
#include "render_request.h"

#include <cstdlib>

namespace quicklook {

std::optional<RenderRequest> parse_render_request(const std::vector<std::string>& args, std::string& error) {
  RenderRequest request;
  bool thumbnail_mode = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-t") {
      thumbnail_mode = true;
    } else if (arg == "-s" || arg == "-o") {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (arg == "-o") {
        request.output_folder = value;
        continue;
      }
      char* end = nullptr;
      const long size = std::strtol(value.c_str(), &end, 10);
      // Trailing text leaves `end` short of the terminator, so "128px" is refused at the 'p'. A
      // number too big for long comes back clamped and fails the range check.
      if (value.empty() || *end != '\0' || size < 1 || size > 16384) {
        error = "size must be a whole number of pixels from 1 to 16384: " + value;
        return std::nullopt;
      }
      request.size = static_cast<int>(size);
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return std::nullopt;
    } else {
      request.files.push_back(arg);
    }
  }
  // Size 0 means -s was never given, since the loop refuses values under 1.
  if (!thumbnail_mode || request.size == 0 || request.output_folder.empty() || request.files.empty()) {
    error = "usage: PlimberQuickLook -t -s <size> -o <folder> <file>...";
    return std::nullopt;
  }
  return request;
}

}  // namespace quicklook
