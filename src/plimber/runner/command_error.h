// The texts that turn a run into a user message. Plain functions; safe from any thread.
#pragma once

#include <string>

#include "plimber/common/summary.h"
#include "plimber/runner/command.h"

namespace plimber {

// A failed run as the user sees it: message, "Код: " exit code, "Команда: " the arguments joined
// by spaces, then an empty line and the trimmed output when there is any.
std::string command_error(const std::string& message, const Command& command, const CommandResult& result);

// The five counter lines of an import (the ignored counter is not shown), no final line end.
std::string summary_text(const ImportSummary& summary);

}  // namespace plimber
