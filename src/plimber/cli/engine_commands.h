// The items list printed after "scan" and "import": nothing for an empty plan, else an empty line,
// "Files" and one line per item, cut to the limit with a closing "  ... N more" line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plimber/engine/import_files.h"

namespace plimber {

// The list as text. A limit of 0 (or below) shows every item.
std::string items_list(const std::vector<ImportPlanItem>& items, int64_t limit);

// Writes items_list to standard output.
void print_items(const std::vector<ImportPlanItem>& items, int64_t limit);

}  // namespace plimber
