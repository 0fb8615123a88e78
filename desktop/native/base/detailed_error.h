// A failure the page shows as one Russian sentence, with the technical text (a library's or a
// program's own words) kept apart so the page can fold it under «Подробности».
#pragma once

#include <stdexcept>
#include <string>

namespace sorvena {

class DetailedError : public std::runtime_error {
 public:
  DetailedError(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}

  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace sorvena
