// Option groups that several sub-commands share, with their help texts and defaults, and the
// checks of the values a user types (Russian texts: the command line turns a failed check into
// exit status 2).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace plimber {

struct SourceDestOptions {
  std::string source;
  std::string dest;
  std::string media = "all";
};

// --source and --dest (both required, neither empty), followed by the media filter.
void add_source_dest_options(CLI::App& command, SourceDestOptions& options);

// --media: "all", "photo" or "video", default "all".
void add_media_option(CLI::App& command, std::string& media);

// --conversion: "original" or "heic_jpeg", default "original".
void add_conversion_option(CLI::App& command, std::string& conversion);

// A required folder option (--archive, --dest) that may not be empty.
CLI::Option* add_folder_option(CLI::App& command, const std::string& name, std::string& value,
                               const std::string& help);

// For integer options (as a transform): a whole decimal number, optionally signed, between
// `min` and `max`. CLI11 alone reads "010" as octal and "0x10" as hexadecimal and clamps a
// number too large for its type; here "010" is ten, and "0x10" and out-of-range numbers are
// refused.
CLI::Validator whole_decimal_number(int64_t min = 0, int64_t max = std::numeric_limits<int64_t>::max());

// For a path option: refuses the empty text, which would otherwise mean the working folder.
CLI::Validator not_empty_path();

// One of the listed words.
CLI::Validator one_of(std::initializer_list<const char*> choices);

// The source folder as given (no "~" expansion, relative to the working folder), before any
// work: UsageError "Папка не найдена: …", "Это не папка: …", "Нет доступа к папке: …", or
// "Папка источника находится внутри архива: …" when it is the archive `dest` or lies inside it.
void check_source_folder(const std::string& source, const std::string& dest);

// An archive folder given on the command line may be missing (it is created), but not a file:
// UsageError "Это не папка: …". Its ".plimber" may not be a link: Error naming it.
void check_archive_folder(const std::string& archive);

}  // namespace plimber
