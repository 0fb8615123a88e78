// Option groups that several sub-commands share, with their help texts and defaults.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace plimber {

struct SourceDestOptions {
  std::string source;
  std::string dest;
  std::string media = "all";
};

// --source and --dest (both required), followed by the media filter.
void add_source_dest_options(CLI::App& command, SourceDestOptions& options);

// --media: "all", "photo" or "video", default "all".
void add_media_option(CLI::App& command, std::string& media);

// --conversion: "original" or "heic_jpeg", default "original".
void add_conversion_option(CLI::App& command, std::string& conversion);

// For integer options (as a transform): a whole decimal number, optionally signed. CLI11 alone
// reads "010" as octal and "0x10" as hexadecimal; here "010" is ten and "0x10" is refused.
CLI::Validator whole_decimal_number();

}  // namespace plimber
