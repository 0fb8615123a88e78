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

// Text of a system error the way the system gives it: "<description> (os error N)".
std::string os_error_text(int error_number);

// What a common system error means for the user, as one Russian sentence without its full stop
// (no such file, no permission, no space, read-only disk, name taken, name too long, a device
// that failed); nullptr for the others.
const char* os_error_cause(int error_number);

// The cause, when there is one, followed by the system's own text:
// "На диске нет свободного места. No space left on device (os error 28)".
std::string explained_os_error_text(int error_number);

}  // namespace plimber
