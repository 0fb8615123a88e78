// Rescues what a broken-off download already delivered: the new media of a staging folder are
// moved into the archive and recorded in the run's session. It never fails; any failure of the
// engine yields an all-zero summary instead. Same thread rules as the import engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"

namespace plimber {

// `source_type` is the stable type the files are keyed under: "iphone" or "android".
ImportSummary import_partial(const Host& host, const std::filesystem::path& staging,
                             const std::filesystem::path& archive, const std::string& media_filter,
                             const std::string& conversion_mode, int64_t session_id,
                             const std::string& source_type);

}  // namespace plimber
