// PlimberMTPImport: an Android phone in "Передача файлов" (MTP) mode through libmtp.
//   list     --limit N   the media files, "<size> <path>" per line
//   download --output DIR [--limit N] [--media M] [--skip-manifest FILE]
// Every storage of the phone is walked, except the app-private Android/data and Android/obb.
// A phone that does not open prints the MTP permission markers, so that the backend asks the
// user to allow access and tries again.
#include "cancellation.h"
#include "download_run.h"
#include "helper_command_line.h"
#include "listing.h"
#include "mtp_source.h"

int main(int argc, char** argv) {
  using namespace device_import;
  const std::set<std::string> subcommands = {"list", "download"};
  ParsedCommand parsed = parse_helper_command(argc, argv, subcommands, 600);
  if (!parsed.command) return usage_failure("PlimberMTPImport", subcommands, parsed.error);
  const HelperCommand& command = *parsed.command;
  ProgressLines lines;
  return run_helper_command(lines, [&] {
    std::unique_ptr<MtpSource> phone = MtpSource::open();
    if (command.name == "list") return run_list(*phone, phone->media_area(), command.limit.value_or(30), lines);
    lines.device(phone->describe());
    return run_download(*phone, phone->media_area(), download_options(command), lines, termination_flag());
  });
}
