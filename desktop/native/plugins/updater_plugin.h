// Updater plug-in, over native/updater. Both calls block on the network, so they run on the
// blocking-work pool.
//  "plugin:updater|check": null, or {"version", "currentVersion", "date", "body",
//    "throughPackageManager"} of the update the release manifest offers; that update is kept for
//    the download. throughPackageManager: the system's package manager owns the program, and the
//    download refuses with updater::kPackageManagerNotice.
//  "plugin:updater|download_and_install" {"channel": text}: downloads, verifies and installs the
//    kept update; progress goes to the page as events "updater-download" with payload
//    {"channel", "message"} where message is {"event": "Started"|"Progress"|"Finished", ...}.
//  "plugin:updater|close": releases the kept update (a later download needs a new check).
#pragma once

#include "native/bridge/command_table.h"
#include "native/plugins/plugin_context.h"

namespace sorvena {

inline constexpr const char* kUpdaterDownloadEvent = "updater-download";

void register_updater_plugin(CommandTable& table, const PluginContext& context);

}  // namespace sorvena
