#include "plimber/common/errors.h"

#include <cstring>
#include <fmt/core.h>

namespace plimber {

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

}  // namespace plimber
