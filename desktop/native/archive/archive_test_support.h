// Helpers for the archive's unit tests: an archive folder in a temporary folder, files with set
// modification times, and reading back the pictures the cache wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vips/vips8>

#include "native/archive/decoder_thumbnail.h"
#include "support/temp_folder.h"

namespace sorvena::testing {

namespace fs = std::filesystem;

// The one temporary folder of the tests, under the names these tests use.
using TempDir = nolika_test::TempFolder;
using nolika_test::read_file;
using nolika_test::write_file;

inline fs::path fixture(const std::string& relative) { return fs::path(NOLIKA_FIXTURES_DIR) / relative; }

// A file with the given content and modification time (seconds since 1970).
inline void file_at(const fs::path& path, const std::string& content, long seconds) {
  write_file(path, content);
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

inline fs::path copy_fixture(const std::string& relative, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fixture(relative), to, fs::copy_options::overwrite_existing);
  return to;
}

// The archive folder of a test: canonical, so paths built from it are what the shell answers.
struct TestArchive {
  TempDir dir;
  fs::path root = fs::canonical(dir.path());
};

struct Rgb {
  int r, g, b;
};

// The colour of one pixel of a picture on disk.
inline Rgb pixel_at(const fs::path& picture, int x, int y) {
  EXPECT_TRUE(vips_started());
  vips::VImage image = vips::VImage::new_from_file(picture.c_str());
  std::vector<double> values = image.getpoint(x, y);
  return {static_cast<int>(values.at(0)), static_cast<int>(values.at(1)), static_cast<int>(values.at(2))};
}

inline std::pair<int, int> picture_size(const fs::path& picture) {
  EXPECT_TRUE(vips_started());
  vips::VImage image = vips::VImage::new_from_file(picture.c_str());
  return {image.width(), image.height()};
}

}  // namespace sorvena::testing
