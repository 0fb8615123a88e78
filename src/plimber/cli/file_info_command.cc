// file-info: what the journal says about one archive file, as one line of JSON.
#include <memory>

#include "plimber/cli/json_text.h"
#include "plimber/cli/printers.h"
#include "plimber/cli/subcommands.h"
#include "plimber/common/paths.h"
#include "plimber/store/archive_file_info.h"

namespace plimber {

namespace {

// Keeps a missing value apart from an empty one: no value is written as a bare null, an empty
// string as a quoted empty string.
void append_optional_text(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  append_json_key(out, key);
  if (value) {
    append_json_string(out, *value);
  } else {
    out += "null";
  }
}

// A file without a record gives the bare word null instead of an object, so the output is still
// valid JSON.
std::string file_info_json(const std::optional<ArchiveFileInfo>& info) {
  if (!info) return "null";
  std::string out = "{";
  // The true marks the first key of the object, which takes no separator before it; the later keys
  // rely on the default.
  append_json_key(out, "archive_path", true);
  append_json_string(out, info->archive_path);
  append_optional_text(out, "capture_time", info->capture_time);
  append_optional_text(out, "date_source", info->date_source);
  append_json_number(out, "size", info->size);
  append_json_key(out, "session_id");
  out += info->session_id ? std::to_string(*info->session_id) : "null";
  append_optional_text(out, "source_path", info->source_path);
  append_optional_text(out, "imported_at", info->imported_at);
  out += '}';
  return out;
}

}  // namespace

SubcommandRunner define_file_info(CLI::App& command) {
  struct Options {
    std::string archive;
    std::string path;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  command.add_option("--archive", options->archive, "Archive folder.")->required();
  command.add_option("--path", options->path, "The archive file.")->required();
  command.add_flag("--json", options->json, "Print one line of JSON (the only form).");
  return [options] {
    const std::filesystem::path archive = resolve_archive_path(options->archive);
    // Resolved as the import resolved the archive folder when it wrote the path.
    std::filesystem::path path = expand_home(options->path);
    // Home expansion comes before this test, so a path it made absolute is not joined to the
    // archive. With archive /a, the path 2024/x.jpg becomes /a/2024/x.jpg, while /b/x.jpg stays as
    // given.
    if (path.is_relative()) path = archive / path;
    print_text(file_info_json(read_archive_file_info(archive, resolve_path(path))) + "\n");
    return 0;
  };
}

}  // namespace plimber
