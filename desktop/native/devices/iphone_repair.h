// The repair of the iPhone connection service, asked for by the page after an iPhone import
// found usbmuxd not answering: "plimber-backend iphone-repair" run to its end. The backend asks
// for an administrator password first (pkexec on Linux, osascript on macOS), so the run takes as
// long as the user does: the caller puts it on the pool, never on the main thread.
#pragma once

#include <string>

#include "native/process/backend_command.h"

namespace sorvena {

// The backend's text for the user when the service was restarted. Throws std::runtime_error
// with a Russian text: the backend's own failure (a cancelled password prompt, a system without
// the repair), the message of a backend that failed otherwise, "Не удалось восстановить
// подключение iPhone." when it said nothing, or "Не удалось восстановить подключение iPhone:
// <system error>" when it could not be run.
std::string repair_iphone_connection(const BackendSettings& settings = {});

}  // namespace sorvena
