// Failures of the backend. Every failure carries ready-to-show Russian text; the command line
// turns them into exit statuses (0 success, 1 failure, 2 command-line error).
#pragma once

#include <stdexcept>
#include <string>

namespace plimber {

// A failure whose message is shown to the user as it is.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's stop check answered yes (or its cancel flag was raised).
class ImportCancelled : public Error {
 public:
  ImportCancelled() : Error("Импорт остановлен пользователем.") {}
};

// A command-line error found after parsing (for example the source check): exit status 2.
class UsageError : public Error {
 public:
  using Error::Error;
};

// Text of a system error the way the user sees it: "<description> (os error N)".
std::string os_error_text(int error_number);

}  // namespace plimber
