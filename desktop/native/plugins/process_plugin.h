// Process plug-in. "plugin:process|restart": the program starts itself again in place (re-exec
// of its executable's path, so an installed update is what starts, with the same command line); "plugin:process|exit" {"code": integer} ends
// it. A running import backend is not touched by either. Main thread.
#pragma once

#include "native/bridge/command_table.h"
#include "native/plugins/plugin_context.h"

namespace sorvena {

void register_process_plugin(CommandTable& table, const PluginContext& context);

}  // namespace sorvena
