// File dialog plug-in. "plugin:dialog|open_folder" {"title": text}: a native folder picker,
// single selection, over the main window; answers the chosen folder's path, or null when the
// user cancels. Main thread; the answer comes when the dialog closes.
#pragma once

#include "native/bridge/command_table.h"
#include "native/plugins/plugin_context.h"

namespace sorvena {

void register_dialog_plugin(CommandTable& table, const PluginContext& context);

}  // namespace sorvena
