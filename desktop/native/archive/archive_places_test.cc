/*
 * Checks ArchivePlaces with real folders and links in a temporary folder. The first test points
 * HOME at a made-up home, builds the places for the current user and runs a table of paths through
 * admit, reading the exception text of the refused ones. The second looks at what accepted
 * archives leave in ChosenFolders.
 */
#include "native/archive/archive_places.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "native/bridge/arguments.h"
#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

// HOME for one test, put back afterwards.
class HomeFor {
 public:
  explicit HomeFor(const fs::path& home) {
    // Copied at once, since the setenv that follows may invalidate the pointer from getenv.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeFor() { old_.empty() ? ::unsetenv("HOME") : ::setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(ArchivePlaces, HomeExternalDrivesAndMntAndNothingElse) {
  nolika_test::TempFolder folder;
  // Canonical from the start, so that home.string() equals the base printed in the refusal even
  // when the temporary folder is reached through a link.
  const fs::path home = fs::canonical(folder.path()) / "анна";
  fs::create_directories(home / "Pictures");
  fs::create_directories(folder / "elsewhere");
  fs::create_directory_symlink(folder / "elsewhere", home / "Pictures" / "link");
  // Has to come before for_this_user, which takes the home folder into the bases when it is
  // called.
  HomeFor scope(home);
  const std::string user = ::getpwuid(::getuid())->pw_name;
  ArchivePlaces places = ArchivePlaces::for_this_user(std::make_shared<ChosenFolders>());

  struct Case {
    std::string path;
    bool admitted;
  };
  const Case cases[] = {
      {(home / "Pictures/Сорвена").string(), true},  // need not exist yet
      {home.string(), true},
      {"/media/" + user + "/Диск/Сорвена", true},
      {"/run/media/" + user + "/Диск/Сорвена", true},
      {"/mnt/photos", true},
      {"/mnt", true},
      {"/media/someone-else/Диск", false},
      {"/mnt2/photos", false},                        // shares the prefix only
      {"/run/media/" + user + "/../other/x", false},  // resolved before it is judged
      {(home / "Pictures/link/Сорвена").string(), false},  // a link out of the home folder
      {(home / "../elsewhere").string(), false},
      {"/etc", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.admitted) {
      EXPECT_NO_THROW(places.admit("list_archive_media", c.path));
    } else {
      try {
        places.admit("list_archive_media", c.path);
        ADD_FAILURE() << "admitted";
      } catch (const ArgumentError& error) {
        const std::string text = error.what();
        // rfind with position 0 can match only at the start, so this fixes how the text begins,
        // including the order of the places.
        EXPECT_EQ(text.rfind("Команда list_archive_media: архив может находиться только в папках " + home.string() +
                                 ", /media/" + user + ", /run/media/" + user + ", /mnt",
                             0),
                  0u)
            << text;
        // The refusal quotes the path as requested, not as resolved.
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
      }
    }
  }
}

TEST(ArchivePlaces, AnAdmittedArchiveIsChosenInCanonicalForm) {
  nolika_test::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  fs::create_directories(root / "drive/Архив");
  fs::create_directory_symlink(root / "drive", root / "link");
  auto chosen = std::make_shared<ChosenFolders>();
  ArchivePlaces places({root}, chosen);
  // Through the link or with "./", both spellings resolve to drive/Архив, so the second call adds
  // no entry.
  EXPECT_EQ(places.admit("x", (root / "link/Архив").string()), root / "drive/Архив");
  places.admit("x", (root / "drive/./Архив").string());
  EXPECT_EQ(chosen->list(), std::vector<fs::path>{root / "drive/Архив"});  // once
}

}  // namespace
}  // namespace sorvena
