/*
 * Joins a command's arguments for display; an argument's own spaces stay unmarked.
 */
#include "plimber/runner/command.h"

namespace plimber {

std::string command_text(const Command& command) {
  std::string text;
  for (const auto& arg : command) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

}  // namespace plimber
