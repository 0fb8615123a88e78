#include "plimber/common/paths.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

TEST(RelativeInside, GivesThePathBelowTheBaseOrNothing) {
  struct Case {
    const char* path;
    const char* base;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/stage/DCIM/a.jpg", "/stage", fs::path("DCIM/a.jpg")},
      {"/stage/DCIM/a.jpg", "/stage/", fs::path("DCIM/a.jpg")},
      {"/stage/DCIM/", "/stage", fs::path("DCIM")},
      {"/stage", "/stage", fs::path()},
      {"/stagefile.jpg", "/stage", std::nullopt},
      {"/other/a.jpg", "/stage", std::nullopt},
      {"/st", "/stage", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_inside(c.path, c.base), c.expected) << c.path << " in " << c.base;
}

}  // namespace
}  // namespace plimber
