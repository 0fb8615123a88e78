/*
 * Joins the sentence, the printable path and the explained system error into one Error.
 */
#include "plimber/engine/file_error.h"

#include "plimber/common/paths.h"

namespace plimber {

Error file_error(const std::string& what, const std::filesystem::path& path, int error_number) {
  return Error(what + ": " + printable_path(path) + "\n\n" + explained_os_error_text(error_number));
}

}  // namespace plimber
