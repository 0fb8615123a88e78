// The read-only sub-commands shared by the helpers.
//   list:  "DEVICE: ..." then one "<size> <device path>" line per photo or video (up to the limit),
//          then "FILES: <n>";
//   first: the device path of the first photo or video in walk order (sidecars are not shown);
//   ls:    one "DIR <name>" or "FILE <size> <name>" line per entry of one folder, by name.
// Exit status 0, or 1 with a Russian text when there is no media file (first). A phone or a
// folder that cannot be read throws DeviceError (run_helper_command shows it).
#pragma once

#include <cstdint>
#include <string>

#include "device_source.h"
#include "media_walk.h"
#include "progress_lines.h"

namespace device_import {

int run_list(DeviceSource& source, const WalkRules& rules, int64_t limit, ProgressLines& lines);
int run_first(DeviceSource& source, const WalkRules& rules, ProgressLines& lines);
int run_ls(DeviceSource& source, const std::string& path, ProgressLines& lines);

}  // namespace device_import
