// PlimberMTPImport: an Android phone in "Передача файлов" (MTP) mode through libmtp.
//   list     --limit N   the media files, "<size> <path>" per line
//   download --output DIR [--limit N] [--media M] [--skip-manifest FILE]
// Every storage of the phone is walked, except the app-private Android/data and Android/obb.
// A phone that does not open prints the MTP permission markers, so that the backend asks the
// user to allow access and tries again.
// libmtp writes its own notices to standard output and standard error, where the backend reads
// these lines ("ERROR: Could not close session!" would read as a failed file): they go to
// /dev/null, and the lines to the original standard output. PLIMBER_HELPER_DEBUG=1 keeps them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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
  const int lines_fd = ::dup(STDOUT_FILENO);
  const char* debug = std::getenv("PLIMBER_HELPER_DEBUG");
  if (!debug || std::string(debug) != "1") {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0 && lines_fd >= 0) {
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
      ::close(null_fd);
    }
  }
  ProgressLines lines([lines_fd](const std::string& line) {
    const std::string whole = line + "\n";
    for (size_t done = 0; done < whole.size();) {
      const ssize_t n = ::write(lines_fd, whole.data() + done, whole.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  });
  return run_helper_command(lines, [&] {
    std::unique_ptr<MtpSource> phone = MtpSource::open();
    if (command.name == "list") return run_list(*phone, phone->media_area(), command.limit.value_or(30), lines);
    lines.device(phone->describe());
    return run_download(*phone, phone->media_area(), download_options(command), lines, termination_flag());
  });
}
