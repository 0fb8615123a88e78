// Opener plug-in. "plugin:opener|open_path" {"path": text} shows a folder (or opens a file) with
// the desktop's default application; "plugin:opener|open_url" {"url": text} opens an address.
// Both within opener_rules; a refusal or a launch failure is the rejection text, so the page can
// tell the user. Main thread; the answer comes when the launch has been tried.
#pragma once

#include "native/bridge/command_table.h"
#include "native/plugins/plugin_context.h"

namespace sorvena {

void register_opener_plugin(CommandTable& table, const PluginContext& context);

}  // namespace sorvena
