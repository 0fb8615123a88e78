/*
 * Runs the copy, move, mode, cleanup and folder functions on real files under a temporary
 * directory and checks the outcome with stat, content reads and directory listings. Listing the
 * whole destination folder shows that no hidden temporary name outlives a success or a failure. A
 * full disk and a second volume come from small tmpfs mounts, and those tests skip themselves
 * where mounting is not possible. Refused mode changes are simulated by a replacement chmod that
 * takes its errno from a shared variable, which must be set before the call.
 */
#include "plimber/engine/file_transfer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plimber/common/errors.h"
#include "plimber/engine/engine_test_util.h"

namespace plimber {
namespace {

using namespace engine_test;

// The struct starts zeroed and the result of stat is not looked at, so a missing file reads as
// mode 0 and time 0 and fails the comparison that follows.
struct stat stat_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Sorted because directory iteration has no defined order. Dot names are listed too, so a leftover
// temporary file shows up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mode is the user's normal one whatever the source shows: a card's 0777, a private 0700.
TEST(CopyIntoPlace, KeepsContentAndTimesAndGivesTheUsersNormalMode) {
  TempDir temp;
  // 3 MiB plus 7 bytes is no whole number of blocks, so a copy made in blocks has to carry a short
  // tail as well.
  const fs::path source = write_file(temp / "src" / "IMG_0001.JPG", std::string(3 * 1048576 + 7, 'x'));
  ::chmod(source.c_str(), 0777);
  // Access time comes first, modification time second. They differ so that a swap would show, and
  // the nanoseconds reveal a copy that keeps only whole seconds.
  const struct timespec times[2] = {{1600000000, 123456789}, {1500000000, 987654321}};
  ::utimensat(AT_FDCWD, source.c_str(), times, 0);

  const fs::path destination = temp / "day" / "IMG_0001.JPG";
  create_folders(destination.parent_path());
  copy_into_place(source, destination, false);

  // Reading the copy would renew its access time: look first.
  const struct stat st = stat_of(destination);
  EXPECT_EQ(read_file(destination), read_file(source));
  // The umask can be read only by setting it, so it is changed and put back at once. A mask of 022
  // makes the expected mode 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(normal_file_mode(), 0666u & ~mask);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(st.st_atim.tv_sec, 1600000000);
  EXPECT_EQ(names_in(destination.parent_path()), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST(CopyIntoPlace, NeverOverwritesAFileThatAppearedUnderTheName) {
  TempDir temp;
  const fs::path source = write_file(temp / "a.jpg", "new content");
  const fs::path destination = write_file(temp / "day" / "a.jpg", "someone else's photo");
  EXPECT_THROW(copy_into_place(source, destination, false), Error);
  EXPECT_EQ(read_file(destination), "someone else's photo");
  // The refused copy must take its temporary file with it.
  EXPECT_EQ(names_in(temp / "day"), std::vector<std::string>{"a.jpg"});
  // The same content may be replaced when the caller says so.
  copy_into_place(source, destination, true);
  EXPECT_EQ(read_file(destination), "new content");
}

TEST(CopyIntoPlace, FullDiskLeavesNothingBehind) {
  TempDir temp;
  Tmpfs disk(temp / "disk", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  // 2 MiB cannot fit on the 1 MiB volume, so space runs out during the copy.
  const fs::path source = write_file(temp / "big.mov", std::string(2 * 1048576, 'v'));
  create_folders(temp / "disk" / "day");
  try {
    copy_into_place(source, temp / "disk" / "day" / "big.mov", false);
    FAIL() << "no error";
  } catch (const Error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("big.mov"), std::string::npos) << message;
    // 28 is ENOSPC on Linux.
    EXPECT_NE(message.find("(os error 28)"), std::string::npos) << message;
  }
  EXPECT_TRUE(names_in(temp / "disk" / "day").empty());
}

TEST(MoveIntoPlace, AcrossVolumesCopiesThenDeletes) {
  TempDir temp;
  // A separate mount is a separate volume, where a plain rename is impossible and the copying path
  // has to run.
  Tmpfs other(temp / "other", "8m");
  if (!other.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path source = write_file(temp / "clip.mov", "video bytes");
  const struct timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
  ::utimensat(AT_FDCWD, source.c_str(), times, 0);
  const fs::path destination = temp / "other" / "clip.mov";
  move_into_place(source, destination, false);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(destination), "video bytes");
  EXPECT_EQ(stat_of(destination).st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(names_in(temp / "other"), std::vector<std::string>{"clip.mov"});
}


// ChangeMode is a plain function pointer and carries no state, so the errno to report travels
// through this variable.
int failing_errno = 0;
int failing_chmod(const char*, mode_t) {
  errno = failing_errno;
  return -1;
}

// A file system that keeps no permissions (a FAT card) refuses the change: that is no failure.
// Any other refusal is one, naming the file.
TEST(GiveNormalMode, PermissionsAFileSystemCannotKeepAreNoError) {
  TempDir temp;
  const fs::path file = write_file(temp / "IMG_0001.JPG", "photo");
  // `fails` tells whether give_normal_mode must throw for that errno.
  const struct {
    int error;
    bool fails;
  } cases[] = {{ENOSYS, false}, {EPERM, false}, {EOPNOTSUPP, false}, {EIO, true}, {EROFS, true}};
  ::chmod(file.c_str(), 0700);
  // The real chmod first, starting from 0700, before the injected failures.
  give_normal_mode(file);
  EXPECT_EQ(stat_of(file).st_mode & 07777, normal_file_mode());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    failing_errno = c.error;
    if (c.fails) {
      try {
        give_normal_mode(file, failing_chmod);
        // ADD_FAILURE does not leave the test, so the remaining errno values are still tried.
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("Не удалось задать права файла: " + file.string()));
        EXPECT_THAT(error.what(), testing::HasSubstr("(os error " + std::to_string(c.error) + ")"));
      }
    } else {
      EXPECT_NO_THROW(give_normal_mode(file, failing_chmod));
    }
  }
}

TEST(MoveIntoPlace, ALinkIsReplacedByTheContentItPointsTo) {
  TempDir temp;
  const fs::path target = write_file(temp / "real.jpg", "pixels");
  fs::create_symlink(target, temp / "link.jpg");
  create_folders(temp / "day");
  move_into_place(temp / "link.jpg", temp / "day" / "link.jpg", false);
  EXPECT_FALSE(fs::is_symlink(temp / "day" / "link.jpg"));
  EXPECT_EQ(read_file(temp / "day" / "link.jpg"), "pixels");
  // symlink_status looks at the link itself, so even a dangling link left behind would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link.jpg")));
  EXPECT_EQ(read_file(target), "pixels");
}

TEST(PartialLeftovers, RemovedUnlessALiveWriterHoldsThem) {
  TempDir temp;
  const fs::path day = temp / "day";
  // Written as an ordinary file, so nobody holds a lock on it, just like the leftover of a killed
  // run.
  const fs::path dead = write_file(day / ".nolika-partial-0123456789ab-IMG_0001.JPG", "half a photo");
  write_file(day / "IMG_0002.JPG", "kept");
  // Stays in scope to the end of the test, so its lock is held while the cleanup runs.
  PartialFile live(day / "IMG_0003.JPG");
  // Proves that the live file is recognised by name too: if it survives, the lock saved it and not
  // an unusual name.
  ASSERT_TRUE(is_partial_name(live.path().filename().native()));

  remove_partial_leftovers(day);

  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live.path()));
  EXPECT_TRUE(fs::exists(day / "IMG_0002.JPG"));
}

TEST(PartialFile, LongNamesStayWithinTheNameLimit) {
  TempDir temp;
  // 254 bytes fit the usual limit of 255, but the 16 bytes of the prefix alone would make the
  // temporary name 270, so it has to be shortened. The final name must still come out whole.
  const std::string name = std::string(250, 'n') + ".JPG";
  PartialFile file(temp / name);
  EXPECT_LE(file.path().filename().native().size(), 255u);
  ASSERT_EQ(::write(file.fd(), "x", 1), 1);
  file.commit(false);
  EXPECT_EQ(read_file(temp / name), "x");
}

TEST(PartialFile, AbandonedWriteIsRemoved) {
  TempDir temp;
  {
    // The inner block destroys the object without a commit.
    PartialFile file(temp / "a.jpg");
    ASSERT_EQ(::write(file.fd(), "x", 1), 1);
  }
  EXPECT_TRUE(names_in(temp.path()).empty());
}

TEST(CreateFolders, AFileInTheWayIsAReadableError) {
  TempDir temp;
  // A regular file sits where the topmost folder is needed.
  write_file(temp / "2024", "not a folder");
  try {
    create_folders(temp / "2024" / "Май" / "2024-05-01");
    FAIL() << "no error";
  } catch (const Error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("Не удалось создать папку"), std::string::npos) << message;
    // Any system error number will do here; only its presence is checked.
    EXPECT_NE(message.find("(os error"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace plimber
