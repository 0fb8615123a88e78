/*
 * Checks that keys, folder names and manifest lines come back unchanged from their written forms,
 * and that near misses are refused. The last test goes through a real store in a temporary folder:
 * it records contents and keys, writes the skip manifest, then compares the file and the journal's
 * rows with what the keys should give.
 */
#include "plimber/store/device_file_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "plimber/store/import_store.h"
#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Names a phone may give: the key must come back exactly and never hold a line end.
TEST(DeviceFileKey, EveryPhoneNameComesBackFromItsKeyText) {
  // The second key holds the separator and things that look like escapes: its identity is written
  // "R58N%7Cserial%252", and "b%41" must not come back as "bA".
  const DeviceFileKey keys[] = {
      {"00008110-000A1D2E3F40001E", "/DCIM/100APPLE/IMG_0001.HEIC", 739, 1702000000},
      {"R58N|serial%2", "/DCIM/Camera/a|b%41.jpg", 0, 0},
      {"x", "/DCIM/IMG\n0005\r.JPG", 5, -3},
      {"y", "/Фото/Семья\\2024\x7f.jpg", 123456789012, 1},
  };
  for (const DeviceFileKey& key : keys) {
    const std::string text = device_file_key_text(key);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(device_file_key_prefix(key.identity, key.device_path, key.size), 0), 0u) << text;
    const auto parsed = parse_device_file_key(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->identity, key.identity);
    EXPECT_EQ(parsed->device_path, key.device_path);
    EXPECT_EQ(parsed->size, key.size);
    EXPECT_EQ(parsed->mtime, key.mtime);
  }
  // In order: no "@", three fields, a size that is not a number, five fields, an escape cut short,
  // and an escape without hex digits.
  for (const char* other : {"/dcim/100apple/img_0001.heic|739", "@a|/p|1", "@a|/p|x|1", "@a|/p|1|2|3", "@a%4|/p|1|2",
                            "@a|/p%zz|1|2"}) {
    EXPECT_FALSE(parse_device_file_key(other)) << other;
  }
}

TEST(DeviceFileKey, APhonesStagingFolderNamesItAndNothingElse) {
  // ".." must not become a path step; it is written "device-%2E%2E".
  for (const std::string identity : {"00008110-000A1D2E3F40001E", "R58N 12/34", "..", "Пиксель"}) {
    const std::string folder = device_staging_folder(identity);
    EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
    EXPECT_NE(folder, "..");
    EXPECT_EQ(identity_of_device_folder(folder), identity) << folder;
  }
  // "device-" has no identity, "device-%41" is not the spelling the encoder writes, "device-a%2"
  // ends inside an escape, and the prefix is matched with its case.
  for (const char* other : {"DCIM", "device-", "device-%41", "device-a%2", "Device-abc"}) {
    EXPECT_FALSE(identity_of_device_folder(other)) << other;
  }
}

TEST(DeviceFileKey, ManifestLinesKeepLineEndsAndBackslashes) {
  // The last key is a backslash followed by "n", which must not turn into a line end.
  for (const std::string key : {"/dcim/a\nb.jpg|1", "/c\r\n.jpg|2", "/back\\slash\\|3", "\\", "\\n literally"}) {
    const std::string line = escape_manifest_line(key);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(unescape_manifest_line(line), key);
  }
}

// Reads the journal through a connection of its own and joins the columns of a row with "|". A
// NULL column adds nothing, and a statement that cannot be prepared gives no rows, so the caller's
// expectation fails.
std::vector<std::string> rows(const fs::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(store.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        if (const unsigned char* text = sqlite3_column_text(stmt, i)) row += reinterpret_cast<const char*>(text);
      }
      out.push_back(row);
    }
  }
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// The manifest the helpers read lists a key only while the journal still lists its content, and
// the journal records which phone and which path on it each key names.
TEST(DeviceSkipManifest, ListsOnlyKeysWhoseContentTheJournalStillHolds) {
  nolika_test::TempFolder temp;
  const std::string kept = device_file_key_text({"phone-A", "/DCIM/IMG\n1.JPG", 10, 100});
  const std::string twin = device_file_key_text({"phone-B", "/DCIM/IMG_9.JPG", 10, 200});
  const std::string gone = device_file_key_text({"phone-A", "/DCIM/IMG_2.JPG", 20, 300});
  {
    // The inner block closes the store before the manifest and the journal are read back.
    ImportStore store(temp.path());
    store.record("10:kept", "/staging/a", "/archive/a", 10, "kept", "iphone", kept);
    store.attach_source_key("10:kept", "iphone", twin, "/staging/b");
    // A key whose content left the journal (an undo): the phone's file must come again.
    store.attach_source_key("20:gone", "iphone", gone, "/staging/c");
    // This content is in the journal, but its type is "android", so the iphone manifest must leave
    // it out.
    store.record("5:android", "/staging/d", "/archive/d", 5, "android", "android", "/dcim/d.jpg|5");
    EXPECT_EQ(store.write_device_skip_manifest("iphone", temp / "manifest.txt"), 2u);
  }
  // Binary mode keeps the line ends exactly as written.
  std::ifstream in(temp / "manifest.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Both keys name the same content and are listed, phone-A sorting before phone-B; the last line
  // ends with LF too.
  EXPECT_EQ(text.str(), escape_manifest_line(kept) + "\n" + escape_manifest_line(twin) + "\n");
  // The key left out of the manifest still has its row here, and the paths are stored decoded,
  // with the real line end in the first one.
  EXPECT_THAT(rows(store_path_for(temp.path()),
                   "SELECT source_device, device_path FROM imported_source_keys WHERE source_type = 'iphone' "
                   "ORDER BY source_device, device_path"),
              ElementsAre("phone-A|/DCIM/IMG\n1.JPG", "phone-A|/DCIM/IMG_2.JPG", "phone-B|/DCIM/IMG_9.JPG"));
}

}  // namespace
}  // namespace plimber
