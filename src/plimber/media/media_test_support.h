// Small helpers shared by the media unit tests: a time zone set for one scope, a scratch folder.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "plimber/media/capture_date.h"

namespace plimber {

// Readable failure messages.
inline void PrintTo(const LocalTime& time, std::ostream* out) {
  *out << time.text() << "." << time.microsecond;
}
inline void PrintTo(const CaptureDate& date, std::ostream* out) {
  *out << date.label << ": ";
  PrintTo(date.time, out);
}

}  // namespace plimber

namespace plimber::media_test {

// Sets TZ for the process for the lifetime of the object; the previous value comes back after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

inline std::filesystem::path write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path media_fixtures() { return std::filesystem::path(NOLIKA_FIXTURES_DIR) / "media"; }

}  // namespace plimber::media_test
