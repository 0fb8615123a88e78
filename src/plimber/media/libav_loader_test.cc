#include "plimber/media/libav_loader.h"

#include <gnu/lib-names.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace plimber {
namespace {

const char* const kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
const char* const kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

// A machine without libav, one with only part of it, or a file of that name that is some other
// library: no functions, and the video dates fall back as for a video without one.
TEST(LibavLoader, NothingWithoutBothLibraries) {
  for (const auto& [avformat, avutil] : std::vector<std::pair<const char*, const char*>>{
           {"libavformat.so.0-not-installed", "libavutil.so.0-not-installed"},
           {kAvformat, "libavutil.so.0-not-installed"},
           {"libavformat.so.0-not-installed", kAvutil},
           {LIBC_SO, kAvutil},
           {kAvutil, kAvformat},
       }) {
    SCOPED_TRACE(std::string(avformat) + " " + avutil);
    EXPECT_FALSE(open_libav(avformat, avutil).has_value());
  }
}

TEST(LibavLoader, OpensTheBuildsLibrariesOnceForEveryThread) {
  start_loading_libav();
  std::vector<const Libav*> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = libav(); });
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const Libav* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_NE(seen[0]->av_find_input_format("mov"), nullptr);
}

}  // namespace
}  // namespace plimber
