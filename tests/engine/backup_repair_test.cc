// Backups, repair and the receipt of the built backend on real archives: what reaches each
// backup, what an unavailable or full backup does to an import, how backup --to catches up, how
// a re-import or a repair brings a missing or damaged photo back (the damaged copy kept), and a
// receipt that reads the archive copy from the disk, not from the page cache.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs the backend program on throwaway archives and judges it by exit code, printed text and the
// bytes left on disk. A test imports generated photos, changes a file, a journal row or a disk
// block, runs the next command and compares snapshots taken before and after. The table-driven
// tests build a fresh temporary folder for each case, so cases share no state. Two tests need a
// real ext4 file system, one to run out of space and one to change a block beneath a mounted
// archive, and they skip themselves where it cannot be mounted.
const std::string kDay = "2024/Май/2024-05-01/";
// Begins with the full stop that follows the backup's path in the message, so joining it to the
// path also checks that the path is printed to its end with nothing after it.
const char* kUnavailable = ". Подключите диск или выключите резервную копию в настройках.";

ProgramRun backend(std::vector<std::string> args) { return run_backend(args); }

int verify_status(const fs::path& archive) { return backend({"verify", "--archive", archive.string()}).exit_code; }

// Changes the content but not the size, which is what separates a damaged photo from a cut one in
// the tests below. Flipping the same byte twice restores the file, for example 0x41 to 0x40 and
// back to 0x41. The file must be longer than `at`, because the index is not checked.
void flip_byte(const fs::path& file, size_t at = 100) {
  std::string bytes = read_file(file);
  bytes[at] ^= 0x01;
  write_file(file, bytes);
}

// Photos of one day with `padding` bytes of their own after the JPEG's end, so each is
// distinct and as large as a test needs.
void write_large_photos(const fs::path& source, int count, size_t padding) {
  for (int i = 0; i < count; ++i) {
    std::string tail(padding, '\0');
    // The factor 131 is odd, so the pattern runs through 256 different values before it repeats,
    // and i * 7 shifts it from photo to photo. At k = 0 photo 0 has byte 0 and photo 1 has byte 7.
    // Without the shift the photos would be duplicates of one another, and only the first would be
    // copied.
    for (size_t k = 0; k < padding; ++k) tail[k] = static_cast<char>((k * 131 + i * 7) & 0xff);
    write_file(source / ("IMG_" + std::to_string(2000 + i) + ".JPG"), fixture("engine/day-red.jpg") + tail);
  }
}

// An ext4 file system in an image file on a loop device, mounted while the object lives. Needs
// root and loop devices; `skip_reason` says why not when it could not be mounted.
class Ext4Image {
 public:
  Ext4Image(const fs::path& image, const fs::path& mount_point, const char* size) : image_(image), mount_(mount_point) {
    fs::create_directories(mount_point);
    if (::geteuid() != 0) {
      skip_reason_ = "needs root for a loop device";
      return;
    }
    // The image is a plain file, hence -F, and it has no journal, which would take a good part of
    // so small a disk. The 4096-byte blocks are the unit in which the receipt test computes its
    // offset into the image.
    if (run_program({"truncate", "-s", size, image.string()}).exit_code != 0 ||
        run_program({"mkfs.ext4", "-q", "-F", "-b", "4096", "-O", "^has_journal", image.string()}).exit_code != 0) {
      skip_reason_ = "mkfs.ext4 failed";
      return;
    }
    const ProgramRun loop = run_program({"losetup", "--find", "--show", image.string()});
    if (loop.exit_code != 0) {
      skip_reason_ = "no loop device available: " + loop.err;
      return;
    }
    // losetup prints the device name and a newline, and the newline must not become part of the
    // mount argument. The name is stored before the mount is tried, so the destructor detaches the
    // device even when mounting fails.
    device_ = loop.out.substr(0, loop.out.find('\n'));
    if (run_program({"mount", "-t", "ext4", device_, mount_point.string()}).exit_code != 0) {
      skip_reason_ = "could not mount the ext4 image";
      return;
    }
    mounted_ = true;
  }
  ~Ext4Image() {
    // Unmounting comes before detaching, because a loop device cannot be released while a file
    // system on it is in use.
    if (mounted_) run_program({"umount", mount_.string()});
    if (!device_.empty()) run_program({"losetup", "--detach", device_});
  }
  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  const fs::path& image() const { return image_; }

 private:
  fs::path image_, mount_;
  std::string device_, skip_reason_;
  bool mounted_ = false;
};

TEST(Backup, EveryNewFileReachesEachBackupAndEachIsAnArchiveOfItsOwn) {
  TempFolder temp;
  const fs::path archive = temp / "archive", first = temp / "first", second = temp / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  write_photos(temp / "src", 4);
  import_folder(temp / "src", archive, {"--backup", first.string(), "--backup", second.string()});

  for (const fs::path& backup : {first, second}) {
    SCOPED_TRACE(backup.filename().string());
    EXPECT_EQ(snapshot(backup), snapshot(archive));
    EXPECT_EQ(verify_status(backup), 0);
  }
  // The closing brace pins the whole number: without it, a search for 1 would also accept 12.
  EXPECT_THAT(backend({"history-json", "--archive", archive.string()}).out, HasSubstr("\"backup_missing\": 0}"));

  // A later import with one backup: only its new files go there, and the other lags behind.
  write_file(temp / "src" / "later.jpg", fixture("engine/day-green.jpg"));
  // The same source is imported again, so the photos of the first run are duplicates and only
  // later.jpg is new. The second backup is not named this time and must stay as it was.
  import_folder(temp / "src", archive, {"--backup", first.string()});
  EXPECT_EQ(snapshot(first), snapshot(archive));
  EXPECT_EQ(verify_status(first), 0);
  EXPECT_FALSE(fs::exists(second / kDay / "later.jpg"));
  // The backup's own history tells where its files came from.
  EXPECT_THAT(backend({"history-json", "--archive", first.string()}).out, HasSubstr("\"source_type\": \"backup\""));
}

TEST(Backup, AnUnavailableBackupStopsTheRunBeforeAnythingIsCopied) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& temp)> make;
  };
  const std::vector<Case> cases = {
      {"the drive is not plugged in", [](const fs::path& t) { return t / "media" / "usb"; }},
      {"a file in the folder's place", [](const fs::path& t) { return write_file(t / "backup.txt", "x"); }},
      {"a folder that takes no files",
       [](const fs::path& t) {
         fs::create_directories(t / "locked");
         // Read and execute without write: the folder can be listed and entered, but no file can
         // be created in it. A test for mere existence would let it pass, so the backend has to
         // find out whether it can write.
         fs::permissions(t / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return t / "locked";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    write_photos(temp / "src", 2);
    const fs::path backup = c.make(temp.path());
    const auto source = snapshot(temp / "src");
    ProgramOptions options;
    // Root ignores permission bits. Without this option the locked folder would accept files when
    // the tests run as root, and that case would not be refused.
    options.file_modes_hold = true;
    const ProgramRun run = run_backend({"import", "--source", (temp / "src").string(), "--dest",
                                        (temp / "archive").string(), "--backup", backup.string()},
                                       options);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.out + run.err, HasSubstr("Резервная копия недоступна: " + backup.string() + kUnavailable));
    EXPECT_TRUE(snapshot(temp / "archive").empty());
    // The journal must not exist either, which shows that the backup is checked before the import
    // opens its journal and not just before the first copy.
    EXPECT_FALSE(fs::exists(temp / "archive" / ".plimber" / "imports.sqlite3"));
    EXPECT_EQ(snapshot(temp / "src"), source);
  }
}

TEST(Backup, ABackupDriveThatFillsUpLeavesTheArchiveCompleteAndNamesEveryFileItLacks) {
  TempFolder temp;
  Ext4Image drive(temp / "drive.img", temp / "drive", "6M");
  if (!drive.mounted()) GTEST_SKIP() << drive.skip_reason();
  const fs::path archive = temp / "archive", backup = temp / "drive";
  // About 9 MB of photos for a drive with 5 MB free.
  write_large_photos(temp / "src", 18, 512 * 1024);
  const ProgramRun run = run_backend(
      {"import", "--source", (temp / "src").string(), "--dest", archive.string(), "--backup", backup.string()});

  // A backup that lacks files makes the run exit with 1 even though the archive itself is complete
  // and passes its check.
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(files_below(archive).size(), 18u);
  EXPECT_EQ(verify_status(archive), 0);
  const auto in_archive = snapshot(archive);
  const auto in_backup = snapshot(backup);
  size_t lacking = 0;
  // Sorts the archive's files into two groups with no third outcome: a file is in the backup with
  // identical bytes, or it is named in the output. A cut copy under its final name fails the first
  // branch, and a silently dropped file fails the second.
  for (const auto& [file, content] : in_archive) {
    if (in_backup.count(file)) {
      EXPECT_EQ(in_backup.at(file), content) << file;  // what the backup took, it took whole
    } else {
      ++lacking;
      EXPECT_THAT(run.out, HasSubstr("  " + file + "\n")) << "not named: " << file;
    }
  }
  // Guards the test itself: on a drive with room for everything the loop above would pass without
  // having tried a full disk.
  ASSERT_GT(lacking, 0u) << "the drive did not fill up";
  EXPECT_LT(in_backup.size(), in_archive.size());
  // The number counted from the disk must agree with the printed summary and with the history.
  // With 8 files lacking, the newline here and the brace below keep 8 from matching 80.
  EXPECT_THAT(run.out, HasSubstr("не получила файлы: " + std::to_string(lacking) + "\n"));
  EXPECT_THAT(backend({"history-json", "--archive", archive.string()}).out,
              HasSubstr("\"backup_missing\": " + std::to_string(lacking) + "}"));
  for (const std::string& file : files_below(backup))
    EXPECT_THAT(file, Not(HasSubstr(".nolika-partial-"))) << "a partial copy left on the full drive";
}

TEST(Backup, BackupToCatchesUpAndASecondRunHasNothingToDo) {
  struct Case {
    const char* what;
    // Changes the backup (made complete by a first backup --to) or the archive; returns where the
    // archive is then.
    std::function<fs::path(const fs::path& archive, const fs::path& backup)> change;
    int exit_code;
    // A piece of the printed summary. The full count is 4 because the source holds three IMG
    // photos and march.jpg.
    const char* counts;
  };
  const std::vector<Case> cases = {
      {"an existing archive gets its first backup",
       [](const fs::path& a, const fs::path& b) {
         // The backup is already complete when a change runs, so it is emptied and made anew to
         // stand for a first backup.
         fs::remove_all(b);
         fs::create_directories(b);
         return a;
       },
       0, "  скопировано: 4 "},
      {"an archive moved to another folder since its imports",
       [](const fs::path& a, const fs::path& b) {
         fs::remove_all(b);
         fs::create_directories(b);
         // The rows were written while the archive had its old path. The backup has to find the
         // files under the folder given on the command line, since nothing is left at the old
         // place.
         fs::rename(a, a.parent_path() / "moved archive");
         return a.parent_path() / "moved archive";
       },
       0, "  скопировано: 4 "},
      {"a photo gone from the backup",
       [](const fs::path& a, const fs::path& b) {
         fs::remove(b / kDay / "IMG_1001.JPG");
         return a;
       },
       0, "  скопировано: 1 "},
      {"a copy in place whose row a kill lost",
       [](const fs::path& a, const fs::path& b) {
         // Removes only the row from the backup's journal and leaves the photo. The run must
         // recognise the file in place and count it among the 4 already there, neither copying it
         // again nor giving it a second name.
         journal_exec(b, "DELETE FROM imported_files WHERE dest_path LIKE '%IMG_1002.JPG'");
         return a;
       },
       0, "  скопировано: 0 (0 Б)\n  уже были: 4\n"},
      {"an archive copy changed since its import is not spread",
       [](const fs::path& a, const fs::path& b) {
         fs::remove(b / kDay / "IMG_1000.JPG");
         // With the backup's copy removed, the changed archive copy is the only candidate. It no
         // longer matches what was imported, so it must be refused rather than passed on as a good
         // backup.
         flip_byte(a / kDay / "IMG_1000.JPG");
         return a;
       },
       1, "  не скопировано: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const fs::path backup = temp / "backup";
    write_photos(temp / "src", 3);
    import_folder(temp / "src", temp / "archive");
    fs::create_directories(backup);
    ASSERT_EQ(backend({"backup", "--archive", (temp / "archive").string(), "--to", backup.string()}).exit_code, 0);
    // The change returns the archive's current place, and everything after this line must use that
    // path, because one case has renamed the folder.
    const fs::path archive = c.change(temp / "archive", backup);
    const std::vector<std::string> args = {"backup", "--archive", archive.string(), "--to", backup.string()};

    const ProgramRun run = backend(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.counts));
    EXPECT_THAT(run.out, HasSubstr("Резервная копия: "));  // progress
    for (const std::string& file : files_below(backup))
      EXPECT_EQ(read_file(backup / file), read_file(archive / file)) << file;
    if (c.exit_code == 0) {
      EXPECT_EQ(snapshot(backup), snapshot(archive));
      EXPECT_EQ(verify_status(backup), 0);
    } else {
      // Named, and the backup still lacks it rather than holding the changed bytes.
      EXPECT_THAT(run.out, HasSubstr("  " + kDay + "IMG_1000.JPG\n"));
      EXPECT_FALSE(fs::exists(backup / kDay / "IMG_1000.JPG"));
    }
    // Holds for the refused photo too: a repeated run still copies nothing, since the archive copy
    // is as damaged as before.
    EXPECT_THAT(backend(args).out, HasSubstr("  скопировано: 0 (0 Б)\n"));
  }
}

struct DamageCase {
  const char* what;
  // Runs on a freshly imported archive. Where a case calls the check inside it, that call is part
  // of the setup, because its finding decides what the next import does.
  std::function<void(const fs::path& archive)> damage;
  bool brought_back;  // the re-import copies the photo again
  bool kept_damaged;  // a damaged copy is kept in .plimber/damaged
};

const std::vector<DamageCase> kDamages = {
    {"a deleted photo", [](const fs::path& a) { fs::remove(a / kDay / "IMG_1001.JPG"); }, true, false},
    {"a photo the check found changed",
     [](const fs::path& a) {
       flip_byte(a / kDay / "IMG_1001.JPG");
       // The check has to run here: its finding is what makes the next import replace the photo.
       // The case further down with the same flipped byte and no check is left alone.
       EXPECT_EQ(verify_status(a), 1);
     },
     true, true},
    {"a photo of another size", [](const fs::path& a) { write_file(a / kDay / "IMG_1001.JPG", "cut"); }, true, true},
    // Only the check decides that a photo of the right size is damaged: reading every copy on
    // each import would cost what the duplicate check saves.
    {"a changed photo the check has not seen", [](const fs::path& a) { flip_byte(a / kDay / "IMG_1001.JPG"); },
     false, false},
    {"a change undone before a later check",
     [](const fs::path& a) {
       flip_byte(a / kDay / "IMG_1001.JPG");
       EXPECT_EQ(verify_status(a), 1);
       flip_byte(a / kDay / "IMG_1001.JPG");
       // The second check finds the photo whole and must withdraw the first finding. If it did
       // not, the import would replace a good photo and set it aside as damaged.
       EXPECT_EQ(verify_status(a), 0);
     },
     false, false},
};

TEST(Repair, AReimportBringsBackAMissingOrDamagedPhotoAndKeepsTheDamagedCopy) {
  for (const DamageCase& c : kDamages) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const fs::path archive = temp / "archive";
    write_photos(temp / "src", 3);
    import_folder(temp / "src", archive);
    const auto before = snapshot(archive);
    c.damage(archive);
    const fs::path photo = archive / kDay / "IMG_1001.JPG";
    // Read before the second import, which puts the good bytes in this place. A deleted photo
    // gives an empty string, which is not compared because that case keeps no copy.
    const std::string damaged = fs::exists(photo) ? read_file(photo) : "";

    const ProgramRun again = import_folder(temp / "src", archive);
    // The source has four photos, so one brought back gives 1 new and 3 duplicates, and otherwise
    // all 4 are duplicates.
    EXPECT_THAT(again.out, HasSubstr(c.brought_back ? "новых 1, дубликатов 3" : "новых 0, дубликатов 4"));
    // The kept copy has the same relative path below .plimber/damaged as it had in the archive, so
    // it shows where the photo belonged.
    const fs::path kept = archive / ".plimber" / "damaged" / kDay / "IMG_1001.JPG";
    EXPECT_EQ(fs::exists(kept), c.kept_damaged);
    if (c.kept_damaged) {
      EXPECT_EQ(read_file(kept), damaged);
    }
    if (c.brought_back) {
      EXPECT_EQ(snapshot(archive), before);
      EXPECT_EQ(verify_status(archive), 0);
      // A third import must find nothing to do, which shows that the restored photo is known again
      // and is not copied on every run.
      EXPECT_THAT(import_folder(temp / "src", archive).out, HasSubstr("новых 0, дубликатов 4"));
    }
  }
}

TEST(Repair, RepairFromABackupOrAnyFolderRestoresTheMissingAndTheDamaged) {
  struct Case {
    const char* what;
    bool from_backup;  // else the original source folder; an empty folder when neither
    bool from_source;
  };
  const Case cases[] = {{"from the backup archive", true, false},
                        {"from the original folder", false, true},
                        {"from a folder without them", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const fs::path archive = temp / "archive", backup = temp / "backup";
    fs::create_directories(backup);
    fs::create_directories(temp / "empty");
    write_photos(temp / "src", 3);
    import_folder(temp / "src", archive, {"--backup", backup.string()});
    const auto before = snapshot(archive);
    // One photo is missing and one is damaged, which gives the 2 in the expected counts. Only the
    // damaged one can leave a copy behind, so only IMG_1002.JPG is looked for among the kept
    // files.
    fs::remove(archive / "2023/Март/2023-03-15/march.jpg");
    flip_byte(archive / kDay / "IMG_1002.JPG");
    const std::string damaged = read_file(archive / kDay / "IMG_1002.JPG");
    ASSERT_EQ(verify_status(archive), 1);

    const fs::path from = c.from_backup ? backup : c.from_source ? temp / "src" : temp / "empty";
    const ProgramRun run = backend({"repair", "--archive", archive.string(), "--from", from.string()});
    const fs::path kept = archive / ".plimber" / "damaged" / kDay / "IMG_1002.JPG";
    if (c.from_backup || c.from_source) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_THAT(run.out, HasSubstr("  восстановлено: 2\n  не найдено: 0\n"));
      EXPECT_EQ(snapshot(archive), before);
      EXPECT_EQ(read_file(kept), damaged);
      EXPECT_EQ(verify_status(archive), 0);
      // Repeating the repair shows that the first one also settled the damage on record and did
      // not merely put the files back.
      EXPECT_THAT(backend({"repair", "--archive", archive.string(), "--from", from.string()}).out,
                  HasSubstr("Восстанавливать нечего"));
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_THAT(run.out, HasSubstr("  не найдено: 2\n"));
      EXPECT_THAT(run.out, HasSubstr("  2023/Март/2023-03-15/march.jpg\n"));
      EXPECT_THAT(run.out, HasSubstr("  " + kDay + "IMG_1002.JPG\n"));
      // The damaged photo may be moved aside only when a good one is there to replace it.
      // Otherwise the archive would lose the only copy it has.
      EXPECT_EQ(read_file(archive / kDay / "IMG_1002.JPG"), damaged);  // nothing better: left in place
    }
  }
}

// The archive on an ext4 image; the photo's first block changed in the image file underneath,
// while the archive file system's page cache still holds the good bytes.
TEST(Receipt, ACopyDamagedOnTheDiskBehindThePageCacheIsNotSafe) {
  TempFolder temp;
  Ext4Image disk(temp / "archive.img", temp / "disk", "16M");
  if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
  const fs::path archive = temp / "disk" / "archive";
  write_large_photos(temp / "src", 2, 64 * 1024);
  import_folder(temp / "src", archive);
  const std::vector<std::string> receipt = {"receipt", "--archive", archive.string(), "--session", "1"};
  // The receipt has to succeed before the damage, so that the later failure can come only from the
  // changed block.
  ASSERT_EQ(backend(receipt).exit_code, 0) << backend(receipt).out;

  const fs::path photo = archive / kDay / "IMG_2001.JPG";
  const std::string good = read_file(photo);  // in the page cache now
  // The -b4096 option makes filefrag count in 4096-byte units, so its block number times 4096 is a
  // byte offset in the image.
  const ProgramRun map = run_program({"filefrag", "-e", "-b4096", photo.string()});
  ASSERT_EQ(map.exit_code, 0) << map.err;
  // "   0:        0..      15:      34816..     34831:     16:             last,eof"
  const size_t row = map.out.find("   0:");
  ASSERT_NE(row, std::string::npos) << map.out;
  // From the row of extent 0, skips the ".." inside the logical range and then the colon that ends
  // it; the physical start follows. In the sample row above that leaves "34816..", from which
  // stoll skips the leading spaces and stops at the dots.
  const size_t physical = map.out.find(':', map.out.find("..", row)) + 1;
  const int64_t block = std::stoll(map.out.substr(physical));
  {
    const int image = ::open(disk.image().c_str(), O_WRONLY);
    ASSERT_GE(image, 0);
    const char changed = static_cast<char>(good[200] ^ 0x40);
    // Byte 200 of the photo lies in its first block, so with block 34816 the write goes to 34816 *
    // 4096 + 200 = 142606536. Writing to the image goes round the mounted file system, which
    // therefore does not learn of the change.
    ASSERT_EQ(::pwrite(image, &changed, 1, block * 4096 + 200), 1);
    ::fsync(image);
    ::close(image);
  }
  EXPECT_EQ(read_file(photo), good) << "the page cache no longer held the good copy; the check still holds";

  const ProgramRun run = backend(receipt);
  EXPECT_EQ(run.exit_code, 1) << run.out;
  // One of the two photos may still be deleted from the device: the damage to IMG_2001.JPG must
  // not count against IMG_2000.JPG.
  EXPECT_THAT(run.out, HasSubstr("Можно удалить с устройства: 1 "));
  EXPECT_THAT(run.out, HasSubstr("IMG_2001.JPG: копия в архиве повреждена"));
}

TEST(Receipt, AFolderImportWithABackupIsSafeOnlyWhileEveryCopyIsWhole) {
  TempFolder temp;
  const fs::path archive = temp / "archive", backup = temp / "backup";
  fs::create_directories(backup);
  write_photos(temp / "src", 2);
  import_folder(temp / "src", archive, {"--backup", backup.string()});
  const std::vector<std::string> receipt = {"receipt", "--archive", archive.string(), "--session", "1", "--json"};
  ProgramRun run = backend(receipt);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\"safe_count\": 3, \"not_safe_count\": 0"));
  // Progress text may come before the JSON, so the comparison starts at the last object that opens
  // with "session". The saved receipt must equal the printed one byte for byte, up to the end of
  // the output.
  const std::string json = run.out.substr(run.out.rfind("{\"session\""));
  EXPECT_EQ(read_file(archive / ".plimber" / "receipts" / "1.json"), json);

  // Two different faults on two different photos: IMG_1000.JPG is damaged only in the backup, and
  // IMG_1001.JPG is gone only from the archive. Of the 3 photos that leaves march.jpg as the one
  // still safe, since a single bad copy is enough to refuse a photo.
  flip_byte(backup / kDay / "IMG_1000.JPG");
  fs::remove(archive / kDay / "IMG_1001.JPG");
  run = backend(receipt);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out, HasSubstr("\"safe_count\": 1, \"not_safe_count\": 2"));
  EXPECT_THAT(run.out, HasSubstr("IMG_1000.JPG\", \"size\": "));
  EXPECT_THAT(run.out, HasSubstr("\"reason\": \"копия в резервной копии повреждена: " + backup.string() + "\""));
  EXPECT_THAT(run.out, HasSubstr("\"reason\": \"копии в архиве нет\""));

  // The archive has had one import, so number 7 does not exist, and asking for it must be an error
  // and not an empty receipt that reads as success.
  const ProgramRun unknown = backend({"receipt", "--archive", archive.string(), "--session", "7"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(unknown.out + unknown.err, HasSubstr("Импорт №7 не найден в журнале архива."));
}

}  // namespace
}  // namespace nolika_test
