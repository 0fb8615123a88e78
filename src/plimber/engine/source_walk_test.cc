/*
 * Checks the path order and the tree listing on real folders, with links, closed folders and a
 * bind mount. Listings are turned into paths relative to the root, so whole results can be
 * compared with fixed text. Permission cases run through run_as_nobody, which yields the
 * callback's text, or the error as text; they and the mount case are skipped where the system does
 * not allow them.
 */
#include "plimber/engine/source_walk.h"

#include <gtest/gtest.h>

#include "plimber/common/errors.h"
#include "plimber/engine/engine_test_util.h"

namespace plimber {
namespace {

using namespace engine_test;

TEST(PathOrder, ComponentByComponentByByteValue) {
  // Plain string order would put "a b/x" and "a-b" before "a/x" (space and '-' sort below '/').
  EXPECT_TRUE(path_order_less("/r/a/x", "/r/a b/x"));
  EXPECT_TRUE(path_order_less("/r/a/x", "/r/a-b"));
  // The shorter path wins when one is a prefix of the other, so a folder comes before its
  // contents.
  EXPECT_TRUE(path_order_less("/r/a", "/r/a/x"));
  EXPECT_TRUE(path_order_less("/r/B", "/r/a"));            // by byte value, not by case
  // 0xd0 is 208, above 'z' (122); read as a signed char it would be -48 and sort first.
  EXPECT_TRUE(path_order_less("/r/z", "/r/\xd0\x90"));     // ASCII before Cyrillic
  EXPECT_TRUE(path_order_less("/r/\xc3\xa9", "/r/\xff"));  // bytes compared unsigned
  // std::sort needs a strict order: a path must not be less than itself.
  EXPECT_FALSE(path_order_less("/r/a/x", "/r/a/x"));
}

TEST(ListTree, EveryEntryHiddenIncludedLinksToFoldersNotDescended) {
  TempDir temp;
  const fs::path root = temp / "src";
  write_file(root / "b.jpg", "b");
  write_file(root / "a b" / "c.jpg", "c");
  write_file(root / "a" / ".hidden.jpg", "h");
  write_file(root / "a" / "deep" / "er" / "d.mov", "d");
  // Reachable only through linked-folder, so outside.jpg in the result would mean the link was
  // descended.
  write_file(temp / "elsewhere" / "outside.jpg", "o");
  fs::create_directory_symlink(temp / "elsewhere", root / "linked-folder");
  fs::create_symlink(root / "b.jpg", root / "link-to-file.jpg");
  // stat fails on a link without a target, so the entry is listed but is not a file.
  fs::create_symlink(root / "missing", root / "dangling.jpg");

  std::vector<std::string> listed;
  for (const TreeEntry& entry : list_tree(root))
    listed.push_back(fs::path(entry.path).lexically_relative(root).string() +
                     (entry.is_file ? "" : " (not a file)"));
  // All of "a" comes before "a b", because the separator ranks below the space. Plain string order
  // would put "a b" between "a" and "a/.hidden.jpg".
  const std::vector<std::string> expected = {
      "a (not a file)",
      "a/.hidden.jpg",
      "a/deep (not a file)",
      "a/deep/er (not a file)",
      "a/deep/er/d.mov",
      "a b (not a file)",
      "a b/c.jpg",
      "b.jpg",
      "dangling.jpg (not a file)",
      "link-to-file.jpg",
      "linked-folder (not a file)",
  };
  EXPECT_EQ(listed, expected);
}

// A memory card's root on macOS: .Trashes (d-wx-wx-wt) and .Spotlight-V100 (drwx------, the
// system's) cannot be opened by the user, the photos beside them can.
TEST(ListTree, FoldersTheUserMayNotOpenAreListedButNotDescended) {
  TempDir temp;
  // The other user must be able to pass through the temporary folder to reach the card.
  fs::permissions(temp.path(), fs::perms::all);
  const fs::path root = temp / "card";
  write_file(root / "DCIM" / "100CANON" / "IMG_0001.JPG", "p");
  // Filled before the modes below close the folders. 01333 grants others write and search but no
  // read, which opendir needs; 0700 grants them nothing.
  write_file(root / ".Trashes" / "501" / "old.jpg", "t");
  write_file(root / ".Spotlight-V100" / "store.db", "s");
  fs::permissions(root / "DCIM" / "100CANON" / "IMG_0001.JPG", fs::perms::owner_all | fs::perms::others_read);
  ::chmod(root.c_str(), 0755);
  ::chmod((root / "DCIM").c_str(), 0755);
  ::chmod((root / "DCIM" / "100CANON").c_str(), 0755);
  ::chmod((root / ".Trashes").c_str(), 01333);
  ::chmod((root / ".Spotlight-V100").c_str(), 0700);

  // Root opens folders whatever their mode, so the listing has to run as another user.
  const auto listed = run_as_nobody([&] {
    std::string text;
    for (const TreeEntry& entry : list_tree(root))
      text += fs::path(entry.path).lexically_relative(root).string() + (entry.is_file ? "" : "/") + "\n";
    return text;
  });
  if (!listed) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(*listed, ".Spotlight-V100/\n.Trashes/\nDCIM/\nDCIM/100CANON/\nDCIM/100CANON/IMG_0001.JPG\n");

  // The source itself must be readable.
  const auto closed = run_as_nobody([&] {
    // As the root of a walk this folder is an error, although below a root the same name is passed
    // over.
    list_tree(root / ".Spotlight-V100");
    return std::string("listed");
  });
  ASSERT_TRUE(closed.has_value());
  // rfind with position 0 matches only at the start, so the result must begin with this text.
  EXPECT_EQ(closed->rfind("error: Не удалось прочитать папку: " + (root / ".Spotlight-V100").string(), 0), 0u)
      << *closed;
  EXPECT_NE(closed->find("(os error 13)"), std::string::npos) << *closed;
}

// The device and inode the walk compares with. EXPECT is used because gtest's ASSERT macros cannot
// stand in a function that returns a value.
FolderIdentity identity_of(const fs::path& folder) {
  struct stat st;
  EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
  return {st.st_dev, st.st_ino};
}

std::vector<std::string> relative_entries(const SourceListing& listing, const fs::path& root) {
  std::vector<std::string> out;
  for (const TreeEntry& entry : listing.entries)
    out.push_back(fs::path(entry.path).lexically_relative(root).string());
  return out;
}

// Importing the home folder into ~/Pictures/Сорвена: the archive is left out, under any name.
TEST(ListSourceTree, AnArchiveInsideTheSourceIsLeftOutWithEverythingBelowIt) {
  TempDir temp;
  const fs::path home = temp / "home", archive = home / "Pictures" / "Сорвена";
  write_file(home / "Pictures" / "trip.jpg", "t");
  write_file(archive / "2024" / "Май" / "2024-05-01" / "a.jpg", "a");
  write_file(archive / ".plimber" / "imports.sqlite3", "");
  write_file(home / "Сорвена-копия" / "b.jpg", "b");  // a name that only begins like it
  const std::vector<std::string> expected = {"Pictures", "Pictures/trip.jpg", "Сорвена-копия",
                                             "Сорвена-копия/b.jpg"};
  EXPECT_EQ(relative_entries(list_source_tree(home, identity_of(archive)), home), expected);
  // The seven are the archive folder, 2024, Май, 2024-05-01, a.jpg, .plimber and imports.sqlite3.
  EXPECT_EQ(list_tree(home).size(), expected.size() + 7) << "without a folder to skip, everything is listed";

  // A second name of the same folder (a bind mount) is the archive too.
  Tmpfs probe(temp / "probe", "1m");
  // The probe only shows whether mounting works; it lies beside home, so no listing contains it.
  if (!probe.mounted()) GTEST_SKIP() << "cannot mount here, the second-name case is not run";
  fs::create_directories(home / "backup-view");
  // lstat on the mounted folder reports the archive's own device and inode, so the walk recognises
  // it where a comparison of paths would not.
  ASSERT_EQ(::mount(archive.c_str(), (home / "backup-view").c_str(), nullptr, MS_BIND, nullptr), 0);
  const auto listed = relative_entries(list_source_tree(home, identity_of(archive)), home);
  ::umount2((home / "backup-view").c_str(), MNT_DETACH);
  // backup-view itself is missing too: the walk skips a matching folder before adding it to the
  // entries.
  EXPECT_EQ(listed, expected);
}

// A folder closed to the user is named with the reason, unless the system keeps it closed on
// every disk.
TEST(ListSourceTree, AFolderTheUserMayNotOpenIsNamedUnlessTheSystemKeepsItClosed) {
  TempDir temp;
  fs::permissions(temp.path(), fs::perms::all);
  const fs::path root = temp / "card";
  write_file(root / "DCIM" / "IMG_0001.JPG", "p");
  write_file(root / ".Trashes" / "501" / "old.jpg", "t");
  write_file(root / "lost+found" / "x", "x");
  write_file(root / "Личное" / "secret.jpg", "s");
  for (const fs::path& folder : {root, root / "DCIM"}) ::chmod(folder.c_str(), 0755);
  ::chmod((root / "DCIM" / "IMG_0001.JPG").c_str(), 0644);
  // All three are equally closed to the other user; only the first two names are on the walk's
  // list of system folders.
  for (const char* closed : {".Trashes", "lost+found", "Личное"}) ::chmod((root / closed).c_str(), 0700);

  const auto listed = run_as_nobody([&] {
    std::string text;
    // Binding the loop to a member keeps the whole returned listing alive until the loop ends.
    for (const UnreadableEntry& entry : list_source_tree(root).unreadable)
      text += fs::path(entry.path).lexically_relative(root).string() + ": " + entry.reason + "\n";
    return text;
  });
  if (!listed) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(*listed, "Личное: Нет прав доступа. Permission denied (os error 13)\n");
}

TEST(ListTree, MissingRootIsAReadableError) {
  TempDir temp;
  try {
    list_tree(temp / "нет такой");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("нет такой"), std::string::npos) << error.what();
    // 2 is ENOENT. The walk passes over only permission errors, and those only below the root, so
    // this one is thrown.
    EXPECT_NE(std::string(error.what()).find("(os error 2)"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace plimber
