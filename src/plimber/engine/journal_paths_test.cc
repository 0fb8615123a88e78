/*
 * Checks the text rules of JournalPaths with tables of paths: moving a stored path to today's
 * root, membership in the archive, and membership in a source folder. The paths need not exist,
 * since these methods never touch the disk. Each failure prints the path concerned.
 */
#include "plimber/engine/journal_paths.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

TEST(JournalPathsTest, StoredPathsBelowAnOldArchiveFolderAreReadBelowTodaysOne) {
  // The first recorded root ends in a slash and the second does not, so the trimming in the
  // constructor is covered as well.
  const JournalPaths paths("/media/новый диск/Сорвена", {"/home/anna/Сорвена/", "/mnt/old/Сорвена"});
  struct Case {
    const char* stored;
    const char* today;
  };
  for (const Case& c : std::vector<Case>{
           {"/home/anna/Сорвена/2024/Май/2024-05-01/a.jpg",
            "/media/новый диск/Сорвена/2024/Май/2024-05-01/a.jpg"},
           {"/media/новый диск/Сорвена/2023/b.jpg", "/media/новый диск/Сорвена/2023/b.jpg"},
           {"/mnt/old/Сорвена/2023/c.jpg", "/media/новый диск/Сорвена/2023/c.jpg"},
           // Only whole folder names count.
           {"/home/anna/Сорвена-старая/a.jpg", "/home/anna/Сорвена-старая/a.jpg"},
           {"/elsewhere/a.jpg", "/elsewhere/a.jpg"},
       })
    EXPECT_EQ(paths.current(c.stored), c.today) << c.stored;
}

TEST(JournalPathsTest, InsideTheArchiveMeansBelowItAndNotInItsStoreFolder) {
  // No recorded roots are needed, because inside_archive compares with today's root only.
  const JournalPaths paths("/a/Архив", {});
  struct Case {
    const char* path;
    bool inside;
  };
  // "/a/Архив/" fails because nothing follows the slash, and "/a/Архив2/a.jpg" because the prefix
  // must end at a slash. The store folder's name is refused at any depth.
  for (const Case& c : std::vector<Case>{
           {"/a/Архив/2024/Май/2024-05-01/a.jpg", true},
           {"/a/Архив/a.jpg", true},
           {"/a/Архив", false},
           {"/a/Архив/", false},
           {"/a/Архив2/a.jpg", false},
           {"/a/Архив/../etc/passwd", false},
           {"/a/Архив/2024/./a.jpg", false},
           {"/a/Архив//a.jpg", false},
           {"/a/Архив/.plimber/imports.sqlite3", false},
           {"/a/Архив/2024/.plimber/x.jpg", false},
           {"/b/a.jpg", false},
       })
    EXPECT_EQ(paths.inside_archive(c.path), c.inside) << c.path;
}

TEST(JournalPathsTest, ASourcePathMustLieBelowItsSessionFolderAsPlainNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // The last two rows take the separate branch for the folder "/", where the component check still
  // refuses "..".
  for (const Case& c : std::vector<Case>{
           {"/media/card/DCIM/100/a.jpg", "/media/card", true},
           {"/media/card/.plimber/a.jpg", "/media/card", true},  // a source may hold any name
           {"/media/card", "/media/card", false},
           {"/media/card2/a.jpg", "/media/card", false},
           {"/media/card/../../home/anna/.config/autostart/x.desktop", "/media/card", false},
           {"/media/card/DCIM/./a.jpg", "/media/card", false},
           {"/media/card//a.jpg", "/media/card", false},
           {"/home/anna/.config/autostart/x.desktop", "/media/card", false},
           {"relative/a.jpg", "/media/card", false},
           {"/a.jpg", "/", true},
           {"/../a.jpg", "/", false},
       })
    EXPECT_EQ(JournalPaths::lies_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

}  // namespace
}  // namespace plimber
