#include "plimber/cli/option_groups.h"

#include <algorithm>

#include "plimber/common/text.h"

namespace plimber {

void add_source_dest_options(CLI::App& command, SourceDestOptions& options) {
  command.add_option("--source", options.source, "Folder with source media files.")->required();
  command.add_option("--dest", options.dest, "Archive destination folder.")->required();
  add_media_option(command, options.media);
}

void add_media_option(CLI::App& command, std::string& media) {
  command.add_option("--media", media, "Media type to import.")
      ->check(CLI::IsMember({"all", "photo", "video"}))
      ->capture_default_str();
}

void add_conversion_option(CLI::App& command, std::string& conversion) {
  command.add_option("--conversion", conversion, "Optional post-import conversion mode.")
      ->check(CLI::IsMember({"original", "heic_jpeg"}))
      ->capture_default_str();
}

CLI::Validator whole_decimal_number() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const std::string text = trim(value);
        const size_t digits_from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (text.size() == digits_from ||
            !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits_from), text.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
          return "not a whole decimal number: " + value;
        // Handed on without leading zeros, so the parser cannot take it for octal.
        const size_t first = text.find_first_not_of('0', digits_from);
        value = first == std::string::npos ? "0" : (text[0] == '-' ? "-" : "") + text.substr(first);
        return "";
      },
      "");
}

}  // namespace plimber
