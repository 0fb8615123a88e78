// The archive's three commands on the dispatcher: list_archive_media (main thread: a walk of the
// folder, answered within the call) and the two generation commands, which only hand their work
// to the archive's worker pool and return to the event loop at once. A thumbnail call is split
// per file across the pool, so a batch uses as many processors as it has files; its answer keeps
// the requested order and is sent when the last file is done. A viewer preview goes to the front
// of the queue, ahead of thumbnail work already waiting.
#pragma once

#include "native/archive/archive_places.h"
#include "native/archive/quicklook.h"
#include "native/archive/worker_pool.h"
#include "native/bridge/command_table.h"

namespace sorvena {

// The host record of the shell: the build's system, this process's environment and the project
// root the shell found (where bin/PlimberQuickLook lies).
plimber::Host shell_host();

// pool and quicklook must outlive every call. Every archive folder is first admitted by `places`
// (anywhere else the call is refused before it runs); every path must be absolute.
void register_archive_commands(CommandTable& table, WorkerPool& pool, QuickLookTool quicklook,
                               ArchivePlaces places);

}  // namespace sorvena
