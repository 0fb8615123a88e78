/*
 * Prints what a phone holds as plain text lines. Listing files and finding the first one both go
 * through walk_media, so its filter and order decide what is seen, and their callbacks end the
 * walk by returning false. Listing one folder asks the source directly, so nothing is filtered out
 * there. Device errors pass through to the caller.
 */
#include "listing.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>


namespace device_import {

int run_list(DeviceSource& source, const WalkRules& rules, int64_t limit, ProgressLines& lines) {
  lines.device(source.describe());
  int64_t shown = 0;
  walk_media(source, rules, "all",
             WalkCallbacks{{},
                           [&](const DeviceFile& file) {
                             if (is_sidecar(file)) return true;  // the listings show photos and videos
                             // Tested before printing, so the walk ends at the first photo or
                             // video past the limit: with limit 2 the third is reached but not
                             // shown. A limit of 0 or less shows none.
                             if (shown >= limit) return false;
                             lines.text(fmt::format("{} {}", file.size, file.path));
                             ++shown;
                             return true;
                           },
                           [&](const std::string& path, const DeviceError& error) { lines.error(path, error.text); }});
  lines.text(fmt::format("FILES: {}", shown));
  return 0;
}

int run_first(DeviceSource& source, const WalkRules& rules, ProgressLines& lines) {
  std::optional<std::string> first;
  // No on_error is given, so a folder that cannot be listed is passed over silently and the search
  // goes on in the next one.
  walk_media(source, rules, "all", WalkCallbacks{{}, [&](const DeviceFile& file) {
                                                   if (is_sidecar(file)) return true;  // the listings show photos and videos
                                                   first = file.path;
                                                   return false;
                                                 },
                                                 {}});
  if (!first) {
    lines.text("На телефоне не нашлось ни одного фото или видео.");
    return 1;
  }
  lines.text(*first);
  return 0;
}

int run_ls(DeviceSource& source, const std::string& path, ProgressLines& lines) {
  std::vector<DeviceEntry> entries = source.list_folder(path);
  std::sort(entries.begin(), entries.end(), [](const DeviceEntry& a, const DeviceEntry& b) { return a.name < b.name; });
  for (const DeviceEntry& entry : entries) {
    lines.text(entry.is_folder ? "DIR " + entry.name : fmt::format("FILE {} {}", entry.size, entry.name));
  }
  return 0;
}

}  // namespace device_import
