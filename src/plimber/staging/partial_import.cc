/*
 * Hands a staging folder to the import engine with move switched on and turns a missing folder or
 * an engine exception into an empty summary.
 */
#include "plimber/staging/partial_import.h"

#include "plimber/engine/import_files.h"

namespace plimber {

ImportSummary import_partial(const Host& host, const std::filesystem::path& staging,
                             const std::filesystem::path& archive, const std::string& media_filter,
                             const std::string& conversion_mode, int64_t session_id,
                             const std::string& source_type) {
  std::error_code ec;
  // The error_code form does not throw, which matters because this check stands outside the try
  // block. A failed check counts as a missing folder.
  if (!std::filesystem::exists(staging, ec)) return {};
  ImportOptions options;
  options.move = true;
  options.media_filter = media_filter;
  options.conversion_mode = conversion_mode;
  options.source_type = source_type;
  options.session_id = session_id;
  options.staging_path = staging;
  // The session id comes from the caller, so the engine is told not to finish that session here.
  options.finish_session = false;
  try {
    return import_files(host, staging, archive, options).summary;
  } catch (const std::exception&) {
    // The download failure is what the user must see; this rescue is best effort.
    return {};
  }
}

}  // namespace plimber
