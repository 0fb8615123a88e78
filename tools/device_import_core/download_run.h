// The download sub-command shared by every helper: walk the phone's media area, print the plan,
// fetch each file into the staging folder and print the totals.
//
// Per file, in walk order:
//   known in the skip manifest                    -> SKIPPED_IMPORTED, nothing fetched;
//   complete copy in staging, same size and time  -> SKIPPED_EXISTING;
//   partial copy (or a complete one of another size or time) -> RETRY_INCOMPLETE, then fetched
//     again, continuing from the partial copy's end when the source can read from an offset
//     and the copy's last MiB matches the phone's bytes there (else from the start);
//   otherwise                                     -> STARTED, FILE_PROGRESS..., DOWNLOADED.
// A chunk followed by a failure of the phone is cut off the partial copy again; a complete file must have the size
// the phone announced, and a phone that sends more than that for a file gets it skipped. A file
// that fails prints ERROR and the download goes on; a phone that is lost (device-scope error)
// ends it. A file no run could take (a name too long for the staging file system, more data
// than announced) prints ERROR and is left out without failing the run. --limit counts the photos
// and videos that are not known as imported; a sidecar comes with its photo and is not counted.
// A Russian summary line comes just before DONE.
//
// Exit status: 0 when every file is in the staging folder, 1 when a file or the phone failed or
// the phone stopped answering for --timeout seconds, 143 when stopped by SIGTERM.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device_source.h"
#include "media_walk.h"
#include "progress_lines.h"

namespace device_import {

struct DownloadOptions {
  std::filesystem::path output;
  std::string media = "all";
  std::optional<int64_t> limit;
  std::optional<std::filesystem::path> skip_manifest;
  int timeout_seconds = 600;  // longest silence of the phone during a download
};

// The path below the staging folder where a device file lands: the phone's own folder (when it
// has an identity) and the device path without its leading slash (the same on every run, so a
// broken download continues and the import keys the file as the skip manifest does).
std::string staging_relative_path(const std::string& identity, const std::string& device_path);

// A phone-wide failure as the user reads it: the ready text, then the library's detail.
void report_device_error(ProgressLines& lines, const DeviceError& error);

int run_download(DeviceSource& source, const WalkRules& rules, const DownloadOptions& options, ProgressLines& lines,
                 const std::atomic<bool>& cancel);

}  // namespace device_import
