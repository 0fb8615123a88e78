// A fresh temporary folder for one test, removed with everything in it afterwards (permissions a
// test took away are given back first). The one temporary folder of every test, unit and end-to-end.
#pragma once

#include <filesystem>
#include <string>

namespace nolika_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes a file (creating its folders) and returns its path.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

}  // namespace nolika_test
