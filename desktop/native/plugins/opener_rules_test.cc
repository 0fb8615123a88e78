/*
 * Runs the address rules over a table of literals and the path rules over real folders and links
 * in a temporary folder. The disk is needed because paths are judged in canonical form, which
 * depends on where links lead.
 */
#include "native/plugins/opener_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

TEST(OpenerRules, Addresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://nolika.app/help", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:family@example.org", true},
      {"tel:+79001234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"https:example.org", false},
      {"https://", false},
      {"", false},
      {"/home/u/Pictures", false},
  };
  for (const auto& [url, allowed] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(opener_url_allowed(url), allowed);
  }
}

TEST(OpenerRules, PathsBelowTheHomeFolderOnly) {
  nolika_test::TempFolder temp;
  // The temporary folder may itself be reached through a link. Without the canonical root, the
  // expected paths and the home prefix could differ from what the check returns.
  fs::path root = fs::canonical(temp.path());
  fs::path home = root / "home";
  fs::create_directories(home / "Pictures" / "Сорвена");
  fs::create_directories(root / "elsewhere");
  // The link's own name lies below home and only its target lies outside, so a check of the bare
  // text would let it through.
  fs::create_symlink(root / "elsewhere", home / "Pictures" / "link");

  EXPECT_EQ(opener_path_check((home / "Pictures" / "Сорвена").native(), home).path,
            home / "Pictures" / "Сорвена");
  // The home folder itself counts as inside.
  EXPECT_TRUE(opener_path_check(home.native(), home).path);
  EXPECT_TRUE(opener_path_check((home / "Pictures" / "new folder").native(), home).path);  // not yet there

  // These fail for different reasons: outside home, outside after resolving a link or "..", or not
  // absolute at all.
  const std::string refused[] = {
      (root / "elsewhere").native(),
      (home / "Pictures" / "link").native(),  // leads out of home
      (home / ".." / "elsewhere").native(),
      "/etc",
      "Pictures",  // relative
      "",
  };
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    OpenerPath checked = opener_path_check(path, home);
    EXPECT_FALSE(checked.path);
    // The refusal has the same wording whatever the reason, so one fragment fits all cases.
    EXPECT_NE(checked.refusal.find("домашней папки"), std::string::npos);
  }
  EXPECT_FALSE(opener_path_check((home / "Pictures").native(), std::nullopt).path);  // no HOME: nothing
}

TEST(OpenerRules, AndBelowTheFoldersTheUserChose) {
  nolika_test::TempFolder temp;
  const fs::path root = fs::canonical(temp.path());
  // The drive and home are siblings under the root, so nothing on the drive lies below home.
  const fs::path drive = root / "media/anna/Диск", home = root / "home";
  fs::create_directories(drive / "Сорвена/.plimber");
  fs::create_directories(home);
  const std::vector<fs::path> chosen = {drive / "Сорвена"};
  EXPECT_EQ(opener_path_check((drive / "Сорвена").native(), home, chosen).path, drive / "Сорвена");
  EXPECT_TRUE(opener_path_check((drive / "Сорвена/2024").native(), home, chosen).path);
  EXPECT_FALSE(opener_path_check((drive / "Сорвена/.plimber").native(), home, chosen).path);  // hidden
  EXPECT_FALSE(opener_path_check(drive.native(), home, chosen).path);  // above it
  EXPECT_FALSE(opener_path_check((drive / "Сорвена").native(), home).path);  // not chosen
}

}  // namespace
}  // namespace sorvena
