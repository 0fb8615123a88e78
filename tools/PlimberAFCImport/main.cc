// PlimberAFCImport: an iPhone's photos and videos over Apple File Conduit (libimobiledevice;
// the usbmuxd daemon brokers the USB connection).
//   list     --timeout S --limit N   the media files, "<size> <path>" per line
//   ls       --path P --timeout S    one folder of the media area
//   first    --timeout S             the first media file's path
//   download --output DIR --timeout S [--media M] [--limit N] [--skip-manifest FILE]
// The media area is walked from /DCIM only: /PhotoData (the Photos library's own database and
// caches) and the app folders are left alone. Live Photos are two files (IMG_1234.HEIC and
// IMG_1234.MOV) and both are taken.
#include "afc_source.h"
#include "cancellation.h"
#include "download_run.h"
#include "helper_command_line.h"
#include "iphone_connection.h"
#include "listing.h"

int main(int argc, char** argv) {
  using namespace device_import;
  const std::set<std::string> subcommands = {"list", "ls", "first", "download"};
  ParsedCommand parsed = parse_helper_command(argc, argv, subcommands, 10);
  if (!parsed.command) return usage_failure("PlimberAFCImport", subcommands, parsed.error);
  const HelperCommand& command = *parsed.command;
  const WalkRules media_area{{"/DCIM"}, {}};
  ProgressLines lines;
  return run_helper_command(lines, [&] {
    AfcSource iphone(IphoneSession::connect(command.timeout_seconds, lines));
    if (command.name == "list") return run_list(iphone, media_area, command.limit.value_or(30), lines);
    if (command.name == "ls") return run_ls(iphone, command.path, lines);
    if (command.name == "first") return run_first(iphone, media_area, lines);
    lines.device(iphone.describe());
    return run_download(iphone, media_area, download_options(command), lines, termination_flag());
  });
}
