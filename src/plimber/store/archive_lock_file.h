// The record in an archive's lock file, shared by the lock's system files. Internal to store/.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "plimber/store/archive_lock.h"

namespace plimber {

// "<activity>\n<start, seconds since the epoch>\n<process id>\n".
std::string lock_record(std::string_view activity, std::chrono::system_clock::time_point started, long pid);

// The writer a record names; an empty activity for a record cut short or not written yet.
ArchiveWriter parse_lock_record(std::string_view text);

}  // namespace plimber
