#include "plimber/engine/vips_loader.h"

#include <gnu/lib-names.h>
#include <gtest/gtest.h>

namespace plimber {
namespace {

// A machine without libvips, or a file of that name that is some other library: no functions,
// and a conversion fails as it does for a damaged HEIC.
TEST(VipsLoader, NothingWithoutTheLibrary) {
  EXPECT_FALSE(open_vips("libvips.so.0-not-installed").has_value());
  EXPECT_FALSE(open_vips(LIBC_SO).has_value());
}

TEST(VipsLoader, OpensAndStartsTheBuildsLibrary) {
  const Vips* v = vips();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, vips());
  EXPECT_EQ(v->vips_version(0), VIPS_MAJOR_VERSION);
}

}  // namespace
}  // namespace plimber
