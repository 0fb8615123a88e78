#include "plimber/cli/option_groups.h"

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

}  // namespace plimber
