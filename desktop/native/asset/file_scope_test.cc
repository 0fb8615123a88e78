#include "native/asset/file_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

struct ScopeCase {
  const char* path;  // relative to the home folder "/home/anna", or absolute
  bool asset;
  bool opener;
};

fs::path in_home(const char* path) { return path[0] == '/' ? fs::path(path) : fs::path("/home/anna") / path; }

TEST(FileScope, AllowListOnCanonicalPaths) {
  const ScopeCase cases[] = {
      {"Pictures/a.jpg", true, true},
      {"a.jpg", true, true},
      {"Pictures/Сорвена/2024/Май/2024-05-01/IMG_1.HEIC", true, true},
      {"Pictures/.hidden.jpg", false, false},  // a hidden file
      {".config/app/a.jpg", false, false},     // inside another hidden folder
      {"Pictures/.cache/a.jpg", false, false},
      {"Pictures/Сорвена/.plimber/thumbnails/ab.jpg", true, false},  // the store folder
      {".plimber/x.jpg", true, false},                               // store folder right in home
      {"Pictures/Сорвена/.plimber/.tmp/x.jpg", false, false},        // hidden inside the store
      {"Pictures/Сорвена/.plimber/.hidden.jpg", false, false},
      {".local/share/.plimber/x.jpg", false, false},  // store inside another hidden folder
      {"Pictures/.plimberx/a.jpg", false, false},
      {"Pictures/Сорвена/.plimber", false, false},  // the folder itself is not a file
      {"Pictures", true, true},
      {"", false, true},                    // the home folder itself
      {"/home/anna2/a.jpg", false, false},  // a sibling that shares the prefix
      {"/home/a.jpg", false, false},
      {"/media/usb/Сорвена/2024/a.jpg", false, false},  // an external volume
      {"/etc/passwd", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(asset_path_allowed(in_home(c.path), "/home/anna"), c.asset);
    EXPECT_EQ(opener_path_allowed(in_home(c.path), "/home/anna"), c.opener);
  }
}

TEST(FileScope, DotComponentsNeverPassUnresolved) {
  // Callers resolve first; a path that still holds ".." is refused rather than trusted.
  EXPECT_FALSE(asset_path_allowed("/home/anna/Pictures/../../../etc/passwd", "/home/anna"));
  EXPECT_FALSE(opener_path_allowed("/home/anna/./Pictures", "/home/anna"));
}

class CanonicalScope : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(temp_.path());
    home_ = root_ / "home";
    fs::create_directories(home_ / "Pictures");
    fs::create_directories(home_ / ".secret");
    fs::create_directories(root_ / "outside");
    std::ofstream(home_ / "Pictures" / "a.jpg") << "a";
    std::ofstream(home_ / ".secret" / "key.jpg") << "k";
    std::ofstream(root_ / "outside" / "b.jpg") << "b";
  }

  bool allowed(const fs::path& path) {
    auto canonical = canonical_for_scope(path);
    return canonical && asset_path_allowed(*canonical, home_);
  }

  nolika_test::TempFolder temp_;
  fs::path root_, home_;
};

TEST_F(CanonicalScope, LinksAndDotDotAreResolvedBeforeTheCheck) {
  fs::create_symlink(root_ / "outside", home_ / "Pictures" / "external");
  fs::create_symlink(home_ / ".secret" / "key.jpg", home_ / "Pictures" / "key.jpg");
  fs::create_symlink(home_ / "Pictures" / "a.jpg", root_ / "outside" / "into-home.jpg");

  EXPECT_TRUE(allowed(home_ / "Pictures" / "a.jpg"));
  EXPECT_FALSE(allowed(home_ / "Pictures" / "external" / "b.jpg"));  // a link out of home
  EXPECT_FALSE(allowed(home_ / "Pictures" / "key.jpg"));             // a link into a hidden folder
  EXPECT_TRUE(allowed(root_ / "outside" / "into-home.jpg"));         // what counts is where it leads
  EXPECT_FALSE(allowed(home_ / "Pictures" / ".." / ".." / "outside" / "b.jpg"));
  EXPECT_FALSE(allowed(home_ / "Pictures" / ".." / ".secret" / "key.jpg"));
  EXPECT_FALSE(allowed("Pictures/a.jpg"));  // relative paths mean nothing here
}

}  // namespace
}  // namespace sorvena
