/*
 * Checks what lies below a base folder, judged from the paths as written, and whether a folder is
 * another one or lies inside it on the real disk. The first check is a pure table; the second
 * builds folders and a link in a temporary folder and, when run as root, adds a bind mount.
 */
#include "plimber/common/paths.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace plimber {
namespace {

TEST(RelativeInside, GivesThePathBelowTheBaseOrNothing) {
  struct Case {
    const char* path;
    const char* base;
    std::optional<fs::path> expected;
  };
  // Equal paths give an empty path, which is not the same answer as nothing. "/stagefile.jpg"
  // begins with the letters of "/stage" but shares no whole component with it, so it counts as
  // outside.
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

// The archive under any of its names: its own path, a link to it, or a bind mount of it (same
// device and inode, another path).
TEST(IsSameOrInside, TheArchiveUnderAnyNameAndEverythingBelowIt) {
  nolika_test::TempFolder temp;
  const fs::path archive = temp / "Сорвена";
  fs::create_directories(archive / "2024" / "Май");
  fs::create_directories(temp / "Сорвена-старая");
  fs::create_directory_symlink(archive, temp / "link");
  const struct {
    fs::path inner;
    bool inside;
  } cases[] = {
      {archive, true},
      {archive / "2024" / "Май", true},
      {archive / "2024" / ".." / "2024", true},
      {temp / "link" / "2024", true},
      {archive / "not-yet", true},
      {temp / "Сорвена-старая", false},
      {temp.path(), false},
      {temp / "elsewhere", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_same_or_inside(c.inner, archive), c.inside) << c.inner;

  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root; its case is not run";
  fs::create_directories(temp / "view");
  if (::mount(archive.c_str(), (temp / "view").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here; its case is not run";
  // Both answers are taken while the mount stands, because view/2024 exists only through it, and
  // are checked after the unmount.
  const bool inside = is_same_or_inside(temp / "view" / "2024", archive);
  const bool outer_inside = is_same_or_inside(archive, temp / "view" / "2024");
  ::umount2((temp / "view").c_str(), MNT_DETACH);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(outer_inside);
}

}  // namespace
}  // namespace plimber
