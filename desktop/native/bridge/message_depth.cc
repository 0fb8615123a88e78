/*
 * Scans the text once, counting open brackets outside strings, and stops at the first one past the
 * limit.
 */
#include "native/bridge/message_depth.h"

namespace sorvena {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // With limit 1, "[[1]]" is refused at its second bracket.
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        // Without the floor at zero, stray closing brackets would allow deeper nesting after them.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace sorvena
