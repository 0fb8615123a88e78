/*
 * Drives an ImportStore over a temporary archive folder and checks what ends up in its SQLite
 * file, mostly by reading the tables back through RawDb, a separate plain connection. The same
 * helper builds old schemas, plants rows, moves timestamps and holds locks, which sets up states
 * that the store's own calls would not give. Where the file is inspected or edited by hand, the
 * store is often closed first by ending its scope, and a new one is opened to see how it takes the
 * change. The last two tests need no store and check how file systems and source type names are
 * classified.
 */
#include "plimber/store/import_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/temp_folder.h"

namespace plimber {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A second, plain connection to the store file, as another process would have.
class RawDb {
 public:
  // sqlite3_open creates a missing file but not its folder, so the folder must exist before a
  // RawDb is made. A failed open normally still leaves a handle, which is why sqlite3_errmsg can
  // use it and the destructor closes it in both cases.
  explicit RawDb(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
  }
  // Closing rolls back a transaction that is still open, so a lock taken through this connection
  // ends with the object even if nobody committed.
  ~RawDb() { sqlite3_close(db_); }

  // Runs one or more statements separated by semicolons. A failure is recorded without stopping
  // the test. No busy timeout is set on this connection, so a conflicting lock shows up at once as
  // a failure instead of as a wait.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
      // The message is allocated by SQLite and has to go back through its own free function.
      sqlite3_free(error);
    }
  }

  // Every row as its columns joined by "|".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += "|";
        const unsigned char* text = sqlite3_column_text(stmt, i);
        // The length comes from sqlite3_column_bytes, so text with a NUL inside is kept whole. A
        // NULL column adds nothing and therefore looks the same as an empty string: a NULL default
        // between two bars reads as "||".
        if (text) row.append(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i));
      }
      out.push_back(row);
    }
    // Ends the read. A statement left open would keep its lock on the file and make sqlite3_close
    // refuse to close the connection.
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A missing file and an empty one both come back as an empty string.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // bytes are on hand for the next reader. Earlier content is cut off.
  std::ofstream(file, std::ios::binary) << bytes;
}

// GoogleTest builds a new fixture object for each test, so tests share no folder. The members
// depend on their order: root_ is taken from temp_, and archive_ from root_. The archive folder
// itself is not made here; opening a store does that.
class ImportStoreTest : public ::testing::Test {
 protected:
  nolika_test::TempFolder temp_;
  fs::path root_ = temp_.path();
  fs::path archive_ = root_ / "archive";
};

TEST_F(ImportStoreTest, OpeningMissingFolderCreatesFolderStoreTablesAndIndexes) {
  // Three levels are missing, so opening has to create the whole chain and not just the last
  // folder.
  archive_ = root_ / "not" / "yet" / "archive";
  {
    // The inner scope closes the store before the file is looked at from outside.
    ImportStore store(archive_);
    EXPECT_EQ(store.path(), archive_ / ".plimber" / "imports.sqlite3");
  }
  // These two checks are fatal because the RawDb below would itself create a missing file, and the
  // schema checks would then fail for a misleading reason.
  ASSERT_TRUE(fs::is_directory(archive_ / ".plimber"));
  ASSERT_TRUE(fs::is_regular_file(store_path_for(archive_)));

  RawDb raw(store_path_for(archive_));
  // The name filter drops the objects that SQLite makes by itself, such as the automatic index
  // behind a TEXT primary key, and leaves the four tables and four named indexes.
  EXPECT_THAT(
      raw.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
      ElementsAre("index|idx_import_session_files_session|import_session_files",
                  "index|idx_import_sessions_started|import_sessions",
                  "index|idx_imported_files_source|imported_files",
                  "index|idx_imported_source_keys_fingerprint|imported_source_keys",
                  "table|import_session_files|import_session_files", "table|import_sessions|import_sessions",
                  "table|imported_files|imported_files", "table|imported_source_keys|imported_source_keys"));
  // name|type|notnull|default|pk, in declaration order.
  EXPECT_THAT(
      raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('imported_files')"),
      ElementsAre("fingerprint|TEXT|0||1", "source_path|TEXT|1||0", "dest_path|TEXT|1||0",
                  "size|INTEGER|1||0", "sha256|TEXT|1||0", "source_type|TEXT|1|''|0",
                  "source_key|TEXT|1|''|0", "imported_at|TEXT|1|CURRENT_TIMESTAMP|0",
                  "item_fingerprint|TEXT|1|''|0"));
  // The last column is the position within the primary key, so 1 and 2 mean a joint key of
  // source_type and source_key. One fingerprint may have several source keys, but a given type and
  // key lead to one fingerprint.
  EXPECT_THAT(
      raw.rows(
          "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('imported_source_keys')"),
      ElementsAre("source_type|TEXT|1||1", "source_key|TEXT|1||2", "fingerprint|TEXT|1||0",
                  "source_path|TEXT|1||0", "imported_at|TEXT|1|CURRENT_TIMESTAMP|0", "source_device|TEXT|1|''|0",
                  "device_path|TEXT|1|''|0"));
  // Defaults are reported as SQL text, so an empty string default shows as two quotes, while a
  // column without a default shows as nothing.
  EXPECT_THAT(
      raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('import_sessions')"),
      ElementsAre("id|INTEGER|0||1", "started_at|TEXT|1|CURRENT_TIMESTAMP|0", "finished_at|TEXT|1|''|0",
                  "source_type|TEXT|1||0", "source_path|TEXT|1|''|0", "archive_path|TEXT|1||0",
                  "staging_path|TEXT|1|''|0", "status|TEXT|1|'running'|0", "total_seen|INTEGER|1|0|0",
                  "media_found|INTEGER|1|0|0", "ignored|INTEGER|1|0|0", "new_files|INTEGER|1|0|0",
                  "duplicates|INTEGER|1|0|0", "imported|INTEGER|1|0|0", "error_text|TEXT|1|''|0"));
  EXPECT_THAT(
      raw.rows(
          "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('import_session_files')"),
      ElementsAre("id|INTEGER|0||1", "session_id|INTEGER|1||0", "source_path|TEXT|1||0",
                  "dest_path|TEXT|1|''|0", "file_name|TEXT|1||0", "kind|TEXT|1||0", "status|TEXT|1||0",
                  "date_taken|TEXT|1|''|0", "date_source|TEXT|1|''|0", "size|INTEGER|1|0|0",
                  "sha256|TEXT|1|''|0", "item_fingerprint|TEXT|1|''|0"));
  EXPECT_THAT(
      raw.rows("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('import_session_files')"),
      ElementsAre("import_sessions|session_id|id"));
  EXPECT_THAT(raw.rows("SELECT sql FROM sqlite_master WHERE name = 'idx_import_sessions_started'"),
              ElementsAre(HasSubstr("started_at DESC")));
  // The order matters: with source_type first, the index also serves a search by type alone.
  EXPECT_THAT(raw.rows("SELECT name FROM pragma_index_info('idx_imported_files_source')"),
              ElementsAre("source_type", "source_key"));
  // Opening a store must not start a session by itself.
  EXPECT_THAT(raw.rows("SELECT count(*) FROM import_sessions"), ElementsAre("0"));
}

// Builds a store with the old tables, opens it, and expects source keys worked out from the
// recorded session files. A key is the path below the staging folder, in lower case with a leading
// slash, then a bar and the size: DCIM/100APPLE/IMG_0001.HEIC of 100 bytes becomes
// "/dcim/100apple/img_0001.heic|100". Only device sessions with a staging folder give keys.
TEST_F(ImportStoreTest, UpgradesOldStoreAndBackfillsDeviceSourceKeys) {
  // Staging is recorded through a link; the files were found below its target.
  fs::path real = root_ / "staging-real";
  fs::path link = root_ / "staging-link";
  fs::create_directories(real);
  fs::create_directory_symlink(real, link);
  // Gives paths below the link's target, which share no prefix with the recorded staging path, so
  // they match only once the link is resolved. An empty argument gives the staging folder itself
  // with a slash at the end.
  auto in_real = [&](const std::string& relative) { return (real / relative).string(); };

  // RawDb does not create folders, and no store has been opened yet to do it.
  fs::create_directories(archive_ / ".plimber");
  {
    RawDb raw(store_path_for(archive_));
    // Compared with the current tables, imported_files lacks source_type, source_key and
    // item_fingerprint, import_session_files lacks item_fingerprint, and imported_source_keys is
    // absent. The schema version is not set, so it stays at SQLite's default of 0.
    raw.exec(
        "CREATE TABLE imported_files (fingerprint TEXT PRIMARY KEY, source_path TEXT NOT NULL, "
        "dest_path TEXT NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL, "
        "imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
        "CREATE TABLE import_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "started_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, finished_at TEXT NOT NULL DEFAULT '', "
        "source_type TEXT NOT NULL, source_path TEXT NOT NULL DEFAULT '', archive_path TEXT NOT NULL, "
        "staging_path TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'running', "
        "total_seen INTEGER NOT NULL DEFAULT 0, media_found INTEGER NOT NULL DEFAULT 0, "
        "ignored INTEGER NOT NULL DEFAULT 0, new_files INTEGER NOT NULL DEFAULT 0, "
        "duplicates INTEGER NOT NULL DEFAULT 0, imported INTEGER NOT NULL DEFAULT 0, "
        "error_text TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE import_session_files (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id INTEGER NOT "
        "NULL, "
        "source_path TEXT NOT NULL, dest_path TEXT NOT NULL DEFAULT '', file_name TEXT NOT NULL, "
        "kind TEXT NOT NULL, status TEXT NOT NULL, date_taken TEXT NOT NULL DEFAULT '', "
        "date_source TEXT NOT NULL DEFAULT '', size INTEGER NOT NULL DEFAULT 0, sha256 TEXT NOT NULL DEFAULT "
        "'', "
        "FOREIGN KEY(session_id) REFERENCES import_sessions(id));");
    // A fingerprint here is the size, a colon and the hash, as in 100:aaa. The short source paths
    // match no session file, so the hash is what links these rows to the session rows below.
    raw.exec(
        "INSERT INTO imported_files (fingerprint, source_path, dest_path, size, sha256) VALUES "
        "('100:aaa', 'a-src', 'a-dst', 100, 'aaa'), ('5:bbb', 'b-src', 'b-dst', 5, 'bbb'), "
        "('7:ccc', 'c-src', 'c-dst', 7, 'ccc'), ('9:ddd', 'd-src', 'd-dst', 9, 'ddd');");
    // Sessions 1 and 2 give the staging folder through the link, the second with a slash at the
    // end. Session 3 is a folder import and session 4 has no staging path, so neither may produce
    // a key.
    raw.exec(
        "INSERT INTO import_sessions (id, source_type, archive_path, staging_path) VALUES "
        "(1, 'iphone', 'arch', '" +
        link.string() +
        "'), "
        "(2, 'android_windows', 'arch', '" +
        link.string() +
        "/'), "
        "(3, 'folder', 'arch', '" +
        real.string() +
        "'), "
        "(4, 'iphone', 'arch', '');");
    // Hash aaa appears in an iphone and an android session, and both keys must be kept. File b.jpg
    // lies outside staging. The ccc row has size -3, which must become 0 in the key, and its
    // Cyrillic name must be lowered too. The three ddd rows come from a folder session, from a
    // session without staging, and from the staging folder itself, so 9:ddd stays without a key.
    raw.exec(
        "INSERT INTO import_session_files (session_id, source_path, file_name, kind, status, size, sha256) "
        "VALUES "
        "(1, '" +
        in_real("DCIM/100APPLE/IMG_0001.HEIC") +
        "', 'IMG_0001.HEIC', 'photo', 'imported', 100, 'aaa'), "
        "(1, '" +
        (root_ / "elsewhere" / "b.jpg").string() +
        "', 'b.jpg', 'photo', 'imported', 5, 'bbb'), "
        "(1, '" +
        in_real("Фото/ЁЛКА.JPG") +
        "', 'ЁЛКА.JPG', 'photo', 'duplicate', -3, 'ccc'), "
        "(2, '" +
        in_real("Pictures/IMG_0001.HEIC") +
        "', 'IMG_0001.HEIC', 'photo', 'imported', 100, 'aaa'), "
        "(3, '" +
        in_real("d.jpg") +
        "', 'd.jpg', 'photo', 'imported', 9, 'ddd'), "
        "(4, '/nowhere/d.jpg', 'd.jpg', 'photo', 'imported', 9, 'ddd'), "
        "(2, '" +
        in_real("") + "', '', 'photo', 'imported', 9, 'ddd');");
  }

  // imported_files has room for one key, so 100:aaa keeps the one from session 1, while
  // source_path stays as it was.
  const std::vector<std::string> expected_files = {
      "100:aaa|a-src|iphone|/dcim/100apple/img_0001.heic|100",
      "5:bbb|b-src||",
      "7:ccc|c-src|iphone|/фото/ёлка.jpg|0",
      "9:ddd|d-src||",
  };
  // The separate table holds both keys of 100:aaa, the type android_windows is stored as android,
  // and source_path is the path from the session file.
  const std::vector<std::string> expected_keys = {
      "android|/pictures/img_0001.heic|100|100:aaa|" + in_real("Pictures/IMG_0001.HEIC"),
      "iphone|/dcim/100apple/img_0001.heic|100|100:aaa|" + in_real("DCIM/100APPLE/IMG_0001.HEIC"),
      "iphone|/фото/ёлка.jpg|0|7:ccc|" + in_real("Фото/ЁЛКА.JPG"),
  };
  for (int opening = 0; opening < 2; ++opening) {  // the second opening changes nothing
    {
      ImportStore store(archive_);
      EXPECT_THAT(store.known_source_keys("iphone"),
                  ElementsAre("/dcim/100apple/img_0001.heic|100", "/фото/ёлка.jpg|0"));
      // A row for which no key could be worked out is still known by its fingerprint.
      EXPECT_TRUE(store.has_fingerprint("9:ddd"));
    }
    RawDb raw(store_path_for(archive_));
    // Added columns come after imported_at here, while a newly created table has source_type and
    // source_key before it. SQL on this table must therefore name its columns and not count on
    // their position.
    EXPECT_THAT(raw.rows("SELECT name FROM pragma_table_info('imported_files')"),
                ElementsAre("fingerprint", "source_path", "dest_path", "size", "sha256", "imported_at",
                            "source_type", "source_key", "item_fingerprint"));
    // The bar between type and key is added by rows(), while the bar before the size belongs to
    // the key. A row without a key ends in two bars with nothing after them.
    EXPECT_EQ(raw.rows("SELECT fingerprint, source_path, source_type, source_key FROM imported_files "
                       "ORDER BY fingerprint"),
              expected_files);
    EXPECT_EQ(raw.rows("SELECT source_type, source_key, fingerprint, source_path FROM imported_source_keys "
                       "ORDER BY source_type, source_key"),
              expected_keys);
    // The upgrade must also create the indexes, which the old tables did not have.
    EXPECT_THAT(raw.rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"),
                ElementsAre("4"));
  }
}

// The fingerprint decides which row is meant: a second record with the same one replaces the other
// values, even a different size.
TEST_F(ImportStoreTest, RecordTwiceKeepsOneRowWithLaterValues) {
  {
    ImportStore store(archive_);
    store.record("10:abc", "/src/one.jpg", "/arch/one.jpg", 10, "abc");
  }
  {
    RawDb raw(store_path_for(archive_));
    // CURRENT_TIMESTAMP counts whole seconds, so two records made right after each other could
    // carry the same time. A date far in the past makes the renewal visible.
    raw.exec("UPDATE imported_files SET imported_at = '2000-01-01 00:00:00'");
  }
  {
    ImportStore store(archive_);
    store.record("10:abc", "/src/two.jpg", "/arch/two.jpg", 12, "abc", "folder", "/two.jpg|10");
  }
  RawDb raw(store_path_for(archive_));
  EXPECT_THAT(raw.rows("SELECT fingerprint, source_path, dest_path, size, sha256, source_type, source_key "
                       "FROM imported_files"),
              ElementsAre("10:abc|/src/two.jpg|/arch/two.jpg|12|abc|folder|/two.jpg|10"));
  EXPECT_THAT(raw.rows("SELECT imported_at != '2000-01-01 00:00:00' FROM imported_files"), ElementsAre("1"));
  // The first record had no source key and so left nothing in this table. The expected text splits
  // into the type folder, the key "/two.jpg|10", the fingerprint 10:abc and the path.
  EXPECT_THAT(raw.rows("SELECT source_type, source_key, fingerprint, source_path FROM imported_source_keys"),
              ElementsAre("folder|/two.jpg|10|10:abc|/src/two.jpg"));
}

// A file may be met again on another device or under another name. The main row keeps its first
// key, and the key table collects each further one.
TEST_F(ImportStoreTest, AttachSourceKeyFillsOnlyRowsWithoutKeyButAlwaysRecordsTheKey) {
  ImportStore store(archive_);
  store.record("1:keyed", "/src/keyed.jpg", "/arch/keyed.jpg", 1, "keyed", "iphone", "/dcim/keyed.jpg|1");
  store.record("2:bare", "/src/bare.jpg", "/arch/bare.jpg", 2, "bare");

  // The row 1:keyed already has a key, so its type, key and source path stay as they are, and only
  // the key table gains a row.
  store.attach_source_key("1:keyed", "android", "/dcim/other.jpg|1", "/staging/other.jpg");
  // The bare row has no key yet, so it takes the type and the key, and its source path changes
  // from /src/bare.jpg to the staging path as well.
  store.attach_source_key("2:bare", "iphone", "/dcim/bare.jpg|2", "/staging/bare.jpg");
  // With an empty type or an empty key the call leaves both tables alone, and so does the next
  // one.
  store.attach_source_key("2:bare", "", "/ignored|2", "/staging/ignored.jpg");
  store.attach_source_key("2:bare", "iphone", "", "/staging/ignored.jpg");

  RawDb raw(store_path_for(archive_));
  EXPECT_THAT(raw.rows("SELECT fingerprint, source_path, source_type, source_key FROM imported_files "
                       "ORDER BY fingerprint"),
              ElementsAre("1:keyed|/src/keyed.jpg|iphone|/dcim/keyed.jpg|1",
                          "2:bare|/staging/bare.jpg|iphone|/dcim/bare.jpg|2"));
  EXPECT_THAT(raw.rows("SELECT source_type, source_key, fingerprint, source_path FROM imported_source_keys "
                       "ORDER BY source_type, source_key"),
              ElementsAre("android|/dcim/other.jpg|1|1:keyed|/staging/other.jpg",
                          "iphone|/dcim/bare.jpg|2|2:bare|/staging/bare.jpg",
                          "iphone|/dcim/keyed.jpg|1|1:keyed|/src/keyed.jpg"));
}

TEST_F(ImportStoreTest, SourceKeysComeFromBothTables) {
  {
    ImportStore store(archive_);
    // No file with fingerprint 3:x was recorded. The key is stored all the same and must be found
    // without a row in imported_files.
    store.attach_source_key("3:x", "iphone", "/only-in-keys.jpg|3", "/s/a");
    store.record("4:y", "/s/b", "/a/b", 4, "y", "android", "/android.jpg|4");
  }
  {
    // A key on an imported_files row that imported_source_keys lacks, as older stores have.
    RawDb raw(store_path_for(archive_));
    raw.exec(
        "INSERT INTO imported_files (fingerprint, source_path, dest_path, size, sha256, source_type, "
        "source_key) "
        "VALUES ('5:z', '/s/c', '/a/c', 5, 'z', 'iphone', '/only-in-files.jpg|5')");
  }
  ImportStore store(archive_);
  // Type and key must both match, and an empty value matches nothing. The lookup takes the type
  // literally: iphone_windows does not find a key stored under iphone, so the caller has to pass
  // the stable name.
  struct Case {
    std::string type, key;
    bool known;
  } cases[] = {
      {"iphone", "/only-in-keys.jpg|3", true},
      {"iphone", "/only-in-files.jpg|5", true},
      {"android", "/android.jpg|4", true},
      {"iphone", "/android.jpg|4", false},
      {"", "/only-in-keys.jpg|3", false},
      {"iphone", "", false},
      {"iphone_windows", "/only-in-keys.jpg|3", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(store.has_source_key(c.type, c.key), c.known) << c.type << " " << c.key;
  // The keys of both tables are merged and sorted, so the key from imported_files comes first
  // although it was added last.
  EXPECT_THAT(store.known_source_keys("iphone"), ElementsAre("/only-in-files.jpg|5", "/only-in-keys.jpg|3"));
  EXPECT_THAT(store.known_source_keys("android"), ElementsAre("/android.jpg|4"));
  EXPECT_THAT(store.known_source_keys(""), IsEmpty());
}

// Each key gives its own line followed by the same path with size 0, so two keys make four lines.
// The keys are sorted, not the finished lines: "/a/b.jpg|10" stands before "/a/b.jpg|0". A key
// that already ends in 0 appears twice, and no line end follows the last line.
TEST_F(ImportStoreTest, SkipManifestListsSortedKeysWithTheirZeroSizeLines) {
  struct Case {
    std::vector<std::string> keys;
    const char* line_end;
    std::string expected;
  } cases[] = {
      {{"/c.mov|0", "/a/b.jpg|10"}, "\n", "/a/b.jpg|10\n/a/b.jpg|0\n/c.mov|0\n/c.mov|0"},
      {{"/c.mov|0", "/a/b.jpg|10"}, "\r\n", "/a/b.jpg|10\r\n/a/b.jpg|0\r\n/c.mov|0\r\n/c.mov|0"},
      // Character code order, not the alphabet of any locale; only the last bar counts.
      {{"/я.jpg|1", "/а.jpg|2", "/z.jpg|3", "/a|b.jpg|4"},
       "\n",
       "/a|b.jpg|4\n/a|b.jpg|0\n/z.jpg|3\n/z.jpg|0\n/а.jpg|2\n/а.jpg|0\n/я.jpg|1\n/я.jpg|0"},
      // No part before the bar, or no bar at all: the key alone.
      {{"|5", "nobar"}, "\n", "nobar\n|5"},
      {{}, "\r\n", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path archive = root_ / ("archive" + std::to_string(n));
    // The counter moves on here, so a failure message numbers the cases from 1. The folders above
    // the manifest do not exist yet in the cases with keys, and the store has to create them.
    fs::path manifest = root_ / ("staging" + std::to_string(n++)) / "deep" / ".nolika-known-iphone.txt";
    ImportStore store(archive);
    // One fingerprint carries all the keys of a case, which the key table allows. They are added
    // in the order given, so sorted output has to come from the store.
    for (const std::string& key : c.keys) store.attach_source_key("1:f", "iphone", key, "/s");
    // A key of another type must not get into the iphone manifest.
    store.attach_source_key("1:f", "android", "/other.jpg|1", "/s");
    // With no keys the old manifest has to be emptied. Were it left in place, keys from an earlier
    // run would still be listed there.
    if (c.keys.empty()) write_bytes(manifest, "old content");
    // The result counts keys and not lines: the first case writes four lines and returns 2.
    EXPECT_EQ(store.write_source_skip_manifest("iphone", manifest, c.line_end), c.keys.size());
    EXPECT_EQ(read_bytes(manifest), c.expected) << "case " << n;
  }
}

// Sessions are sorted by start time, newest first, and by id, highest first, where the times are
// equal.
TEST_F(ImportStoreTest, SessionsComeNewestFirstWithinTheLimit) {
  ImportStore store(archive_);
  int64_t a = store.create_session("folder", "/a", "/arch");
  int64_t b = store.create_session("iphone", "iPhone", "/arch", "/tmp/staging");
  int64_t c = store.create_session("android", "Pixel", "/arch");
  int64_t d = store.create_session("folder", "/d", "/arch");
  {
    // The sessions were created within moments of each other, so their start times are set by
    // hand: a and b get the same time, c an earlier one and d the latest.
    RawDb raw(store.path());
    raw.exec("UPDATE import_sessions SET started_at = '2024-05-01 10:00:00' WHERE id IN (" +
             std::to_string(a) + ", " + std::to_string(b) + ")");
    raw.exec("UPDATE import_sessions SET started_at = '2024-04-30 23:59:59' WHERE id = " + std::to_string(c));
    raw.exec("UPDATE import_sessions SET started_at = '2024-06-01 00:00:00' WHERE id = " + std::to_string(d));
  }
  auto ids = [&](int64_t limit) {
    std::vector<int64_t> out;
    for (const ImportSession& s : store.list_sessions(limit)) out.push_back(s.id);
    return out;
  };
  EXPECT_THAT(ids(0), IsEmpty());
  // d is newest, b comes before a because of its higher id, and c is oldest. A negative limit,
  // whatever its value, means no limit, while 0 gives an empty list.
  EXPECT_THAT(ids(-1), ElementsAre(d, b, a, c));
  EXPECT_THAT(ids(-7), ElementsAre(d, b, a, c));
  EXPECT_THAT(ids(2), ElementsAre(d, b));
  EXPECT_THAT(ids(50), ElementsAre(d, b, a, c));

  // Index 1 is session b, the only one created with a staging path. Its finish time is an empty
  // string because it has not been finished.
  ImportSession running = store.list_sessions(-1)[1];
  EXPECT_EQ(running.source_type, "iphone");
  EXPECT_EQ(running.source_path, "iPhone");
  EXPECT_EQ(running.archive_path, "/arch");
  EXPECT_EQ(running.staging_path, "/tmp/staging");
  EXPECT_EQ(running.status, "running");
  EXPECT_EQ(running.finished_at, "");
  EXPECT_EQ(running.started_at, "2024-05-01 10:00:00");
}

TEST_F(ImportStoreTest, FinishSessionSetsCountersAndOnlyAGivenStagingPath) {
  ImportStore store(archive_);
  int64_t with_all = store.create_session("iphone", "iPhone", "/arch", "/tmp/first");
  int64_t bare = store.create_session("android", "Pixel", "/arch", "/tmp/kept");
  // The summary values land in the order total_seen, media_found, ignored, new_files, duplicates,
  // imported. Five different numbers in six places make most mix-ups of columns visible.
  store.finish_session(with_all, "completed", ImportSummary{9, 8, 1, 5, 3, 5}, "",
                       std::string("/tmp/second"));
  // Without a summary the counters stay at their default of 0, and without a staging path the one
  // from create_session is kept.
  store.finish_session(bare, "error", std::nullopt, "Не удалось: \"диск\"");

  RawDb raw(store.path());
  // GLOB gives 1 when finished_at has the form of a date and time, so the test need not know the
  // actual moment. The empty default would give 0.
  EXPECT_THAT(
      raw.rows("SELECT id, status, total_seen, media_found, ignored, new_files, duplicates, imported, "
               "error_text, staging_path, finished_at GLOB "
               "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
               "FROM import_sessions ORDER BY id"),
      ElementsAre(std::to_string(with_all) + "|completed|9|8|1|5|3|5||/tmp/second|1",
                  std::to_string(bare) + "|error|0|0|0|0|0|0|Не удалось: \"диск\"|/tmp/kept|1"));
}

TEST_F(ImportStoreTest, StoredBytesComeBackUnchanged) {
  // Paths are bytes on Linux; what the store holds is handed out as it is (the printer cleans it).
  constexpr char kOdd[] = "bad \xff\xfe and nul \0 inside";
  // The length is passed because a string built from the pointer alone would stop at the inner
  // NUL. The 1 taken off is the terminator that the compiler adds.
  const std::string odd(kOdd, sizeof kOdd - 1);
  ImportStore store(archive_);
  int64_t id = store.create_session("folder", odd, "/arch");
  store.record_session_file(id, odd, "/arch/2024/Май/2024-05-01/x.jpg", "x.jpg", "photo", "imported",
                            "2024-05-01 13:45:10", "exif_datetime_original", 123, "abc");
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(store.list_sessions().size(), 1u);
  EXPECT_EQ(store.list_sessions()[0].source_path, odd);
  std::vector<ImportSessionFile> files = store.list_session_files(id);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].source_path, odd);
  EXPECT_EQ(files[0].dest_path, "/arch/2024/Май/2024-05-01/x.jpg");
}

// The files of two sessions are written in turn, so their ids interleave and a listing that
// ignored the session would return six rows instead of three.
TEST_F(ImportStoreTest, SessionFilesOfOneSessionInOrderWithinTheLimit) {
  ImportStore store(archive_);
  int64_t first = store.create_session("folder", "/a", "/arch");
  int64_t second = store.create_session("folder", "/b", "/arch");
  for (int i = 0; i < 3; ++i) {
    std::string name = "f" + std::to_string(i) + ".jpg";
    store.record_session_file(first, "/a/" + name, "/arch/" + name, name, "photo",
                              i ? "duplicate" : "imported", "2024-05-01 13:45:1" + std::to_string(i),
                              "filesystem_mtime", 10 + i, "h" + name);
    store.record_session_file(second, "/b/" + name, "", name, "video", "imported", "", "", 0, "");
  }
  std::vector<ImportSessionFile> files = store.list_session_files(first);
  ASSERT_EQ(files.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(files[i].session_id, first);
    EXPECT_EQ(files[i].file_name, "f" + std::to_string(i) + ".jpg");
  }
  EXPECT_LT(files[0].id, files[1].id);
  EXPECT_EQ(files[1].status, "duplicate");
  EXPECT_EQ(files[2].date_taken, "2024-05-01 13:45:12");
  EXPECT_EQ(files[2].date_source, "filesystem_mtime");
  EXPECT_EQ(files[2].size, 12);
  EXPECT_EQ(files[2].sha256, "hf2.jpg");
  EXPECT_EQ(files[2].kind, "photo");
  // The limit follows the same rules as for sessions: a positive number cuts the list, 0 gives
  // nothing and a negative one gives everything.
  EXPECT_EQ(store.list_session_files(first, 2).size(), 2u);
  EXPECT_THAT(store.list_session_files(first, 0), IsEmpty());
  EXPECT_EQ(store.list_session_files(second, -1).size(), 3u);
}

TEST_F(ImportStoreTest, FileThatIsNotADatabaseFailsAndStaysUntouched) {
  // The text comes to more than 9 KB, well past the 100-byte header by which SQLite recognises its
  // files. A very short or empty file would not test the same thing, since SQLite takes an empty
  // file for a new database.
  std::string junk;
  for (int i = 0; i < 200; ++i)
    junk += "this is a family photo list, not a database " + std::to_string(i) + "\n";
  fs::path file = store_path_for(archive_);
  write_bytes(file, junk);

  try {
    ImportStore store(archive_);
    FAIL() << "opened a file that is not a database";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Не удалось открыть журнал импорта " + file.string() + ": file is not a database");
  }
  EXPECT_EQ(read_bytes(file), junk);
  // The default-made iterator marks the end of the folder. The journal must be the only entry,
  // with no side file left behind by the failed opening.
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(file.parent_path()), {}), ElementsAre(file));
}

// The message has to name the blocker itself, the part of the path that is in the way, and not the
// archive folder wanted below it.
TEST_F(ImportStoreTest, FileWhereAFolderShouldBeGivesAClearMessage) {
  fs::path blocker = root_ / "blocker";
  write_bytes(blocker, "a file");
  try {
    ImportStore store(blocker / "archive");
    FAIL() << "opened below a file";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "Не удалось открыть журнал импорта " +
                                         store_path_for(blocker / "archive").string() + ": на месте папки " +
                                         blocker.string() + " находится файл");
  }
  EXPECT_EQ(read_bytes(blocker), "a file");
}

TEST_F(ImportStoreTest, ArchiveFolderWithoutPermissionGivesAClearMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::path locked = root_ / "locked";
  fs::create_directory(locked);
  // Reading and entering stay allowed while writing is not, so the folder can be looked into but
  // creating an entry in it fails.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  try {
    ImportStore store(locked / "archive");
    FAIL() << "created a folder without permission";
  } catch (const StoreError& e) {
    EXPECT_THAT(e.what(), HasSubstr("не удалось создать папку " + (locked / "archive").string() +
                                    ": Permission denied (os error 13)"));
  }
}

// Holds the write lock of the store from a second connection, as another backend process would.
class Locker {
 public:
  // In WAL mode this stops other writers while readers go on; under the rollback journal it stops
  // readers as well. If release() is not called, closing the connection rolls the transaction back
  // and frees the lock.
  explicit Locker(const fs::path& file) : raw_(file) { raw_.exec("BEGIN EXCLUSIVE"); }
  void release() { raw_.exec("COMMIT"); }

 private:
  RawDb raw_;
};

TEST_F(ImportStoreTest, WriteToAStoreLockedLongerThanTheWaitFails) {
  ImportStore store(archive_);
  // Taken after the store is open, so the wait measured here belongs to the write and not to the
  // opening.
  Locker locker(store.path());
  // A steady clock is not moved by changes to the system time. The bound below is 4 seconds for a
  // wait of 5, which leaves room for rounding.
  auto start = std::chrono::steady_clock::now();
  try {
    store.create_session("folder", "/a", "/arch");
    FAIL() << "wrote to a locked store";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "Журнал импорта занят другим процессом дольше 5 секунд: " +
                                         store.path().string() + ": database is locked");
  }
  // It waited instead of failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  locker.release();
  // The refused session must not turn up once the lock is gone.
  EXPECT_THAT(store.list_sessions(), IsEmpty());
}

TEST_F(ImportStoreTest, LockReleasedWithinTheWaitLetsOpeningAndWritingGoOn) {
  { ImportStore created(archive_); }
  // Declared before the thread that uses it, so on leaving the scope the thread is joined first
  // and the locker is destroyed after it.
  Locker locker(store_path_for(archive_));
  // jthread: joined even when the store throws.
  std::jthread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    locker.release();
  });
  ImportStore store(archive_);  // a current store is opened without taking the lock
  // Waits for the rest of the 700 ms, well within the 5 seconds the store allows, and then goes
  // through without an error.
  int64_t id = store.create_session("folder", "/a", "/arch");
  // Ensures the first release has ended before a second lock is taken on the same file.
  release.join();
  EXPECT_THAT(store.list_sessions(), ::testing::SizeIs(1));
  EXPECT_EQ(store.list_sessions()[0].id, id);

  Locker again(store.path());
  std::jthread release_again([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    again.release();
  });
  store.finish_session(id, "completed");
  release_again.join();
  EXPECT_EQ(store.list_sessions()[0].status, "completed");
}

std::string journal_mode(const fs::path& file) {
  RawDb raw(file);
  return raw.rows("PRAGMA journal_mode").at(0);
}

TEST_F(ImportStoreTest, LocalStoreWritesThroughWalAndNetworkStoreKeepsTheRollbackJournal) {
  {
    // The kind is given explicitly, so the result does not depend on where the temporary folder
    // lies.
    ImportStore store(archive_, {.file_system = FileSystemKind::local});
    store.create_session("folder", "/a", "/arch");
  }
  EXPECT_EQ(journal_mode(store_path_for(archive_)), "wal");

  // The same archive reached over a network share goes back to the rollback journal.
  {
    // WAL relies on memory shared between the processes that use the file, which does not work
    // across machines, so a store marked as network has to leave that mode on opening.
    ImportStore store(archive_, {.file_system = FileSystemKind::network});
    store.create_session("folder", "/b", "/arch");
    // Checked while the store is still open, because closing the last connection would remove the
    // side file anyway.
    EXPECT_FALSE(fs::exists(store.path().string() + "-wal"));
  }
  EXPECT_EQ(journal_mode(store_path_for(archive_)), "delete");
  ImportStore store(archive_, {.file_system = FileSystemKind::network});
  // Both sessions are there, the one written in WAL mode included, so the change of mode lost
  // nothing.
  EXPECT_THAT(store.list_sessions(), ::testing::SizeIs(2));

  fs::path fresh = root_ / "share";
  {
    ImportStore created(fresh, {.file_system = FileSystemKind::network});
  }
  EXPECT_EQ(journal_mode(store_path_for(fresh)), "delete");
}

// An import holds the write lock with rows not yet committed: a reader opens the current store
// and lists what is committed, without waiting for the lock (it would fail after 5 s if it tried).
TEST_F(ImportStoreTest, ReaderOfACurrentStoreNeverTakesTheWriteLock) {
  {
    ImportStore store(archive_, {.file_system = FileSystemKind::local});
    store.create_session("folder", "/committed", "/arch");
  }
  RawDb writer(store_path_for(archive_));
  // Takes the write lock at once instead of at the first write, and holds it until the COMMIT
  // below.
  writer.exec("BEGIN IMMEDIATE");
  writer.exec("INSERT INTO import_sessions (source_type, archive_path) VALUES ('folder', '/pending')");
  // Opened while the lock is held. If opening tried to write, even just to set up the schema
  // again, it would wait and then throw here.
  ImportStore reader(archive_);
  const auto sessions = reader.list_sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].source_path, "/committed");
  EXPECT_FALSE(reader.has_fingerprint("1:x"));
  writer.exec("COMMIT");
  // The new row is seen by the same store object, so the earlier calls did not leave an old read
  // transaction open.
  EXPECT_THAT(reader.list_sessions(), ::testing::SizeIs(2));
}

// An older store is upgraded by the first opening, which records the schema version; the next
// opening finds nothing to do.
TEST_F(ImportStoreTest, SchemaSetUpRunsOnceAndStampsTheVersion) {
  {
    ImportStore created(archive_);
  }
  RawDb raw(store_path_for(archive_));
  EXPECT_THAT(raw.rows("PRAGMA user_version"), ElementsAre("3"));
  // The dropped index serves as a marker: the set-up would create it again, so its absence after
  // the next opening shows that the set-up was skipped.
  raw.exec("DROP INDEX idx_import_sessions_started");
  { ImportStore again(archive_); }
  EXPECT_THAT(raw.rows("SELECT count(*) FROM sqlite_master WHERE name = 'idx_import_sessions_started'"),
              ElementsAre("0"));
  // Version 0 makes the store count as old, so the next opening runs the set-up again. It must
  // cope with tables that already exist and add just what is missing.
  raw.exec("PRAGMA user_version = 0");
  { ImportStore upgraded(archive_); }
  EXPECT_THAT(raw.rows("SELECT count(*) FROM sqlite_master WHERE name = 'idx_import_sessions_started'"),
              ElementsAre("1"));
}

// A store from before items takes the item column on opening; its rows are items of one file,
// and the rows written after name their item.
TEST_F(ImportStoreTest, OlderStoreTakesTheItemColumnAndItsRowsStandAlone) {
  {
    ImportStore store(archive_);
    const int64_t session = store.create_session("folder", "/a", "/arch");
    store.record("1:a", "/src/a.heic", "/arch/a.heic", 1, "a", "folder", "/a|1");
    store.record_session_file(session, "/src/a.heic", "/arch/a.heic", "a.heic", "photo", "imported", "", "", 1, "a");
  }
  {
    RawDb raw(store_path_for(archive_));
    // Taking out both columns and lowering the version turns a current file into an older one that
    // already holds rows.
    raw.exec("ALTER TABLE imported_files DROP COLUMN item_fingerprint");
    raw.exec("ALTER TABLE import_session_files DROP COLUMN item_fingerprint");
    raw.exec("PRAGMA user_version = 1");
  }
  {
    ImportStore upgraded(archive_);
    // The last argument names the item by the fingerprint of another file, so the .mov with
    // fingerprint 2:b belongs to the item of 1:a.
    upgraded.record("2:b", "/src/a.mov", "/arch/a.mov", 2, "b", "folder", "/b|2", "1:a");
    // The session id is written as 1 because it was the first session created in a new file.
    upgraded.record_session_file(1, "/src/a.mov", "/arch/a.mov", "a.mov", "video", "imported", "", "", 2, "b", "1:a");
  }
  RawDb raw(store_path_for(archive_));
  // Joining a NULL with || would make the whole value NULL and the row would print as empty. The
  // expected "1:a=" therefore shows that old rows hold an empty string.
  EXPECT_THAT(raw.rows("SELECT fingerprint || '=' || item_fingerprint FROM imported_files ORDER BY fingerprint"),
              ElementsAre("1:a=", "2:b=1:a"));
  EXPECT_THAT(raw.rows("SELECT file_name || '=' || item_fingerprint FROM import_session_files ORDER BY id"),
              ElementsAre("a.heic=", "a.mov=1:a"));
}

TEST_F(ImportStoreTest, BatchCommitsItsWritesTogetherAndRollsBackWhenDropped) {
  ImportStore store(archive_);
  const int64_t session = store.create_session("folder", "/a", "/arch");
  {
    // From here to commit() the store's own calls write into one open transaction. They are made
    // on the store as usual and not on the batch.
    ImportStore::Batch batch(store);
    store.record("1:a", "/src/a", "/arch/a", 1, "a", "folder", "/a|1");
    store.record_session_file(session, "/src/a", "/arch/a", "a", "photo", "imported", "", "", 1, "a");
    // A second connection sees committed rows only. It can be opened during the batch because the
    // schema is current and opening needs no write lock.
    ImportStore reader(archive_);
    EXPECT_FALSE(reader.has_fingerprint("1:a")) << "visible before the batch committed";
    batch.commit();
  }
  EXPECT_TRUE(ImportStore(archive_).has_fingerprint("1:a"));
  {
    // Goes out of scope without commit(), which has to undo the record and the attached key
    // together.
    ImportStore::Batch failed(store);
    store.record("2:b", "/src/b", "/arch/b", 2, "b", "folder", "/b|2");
    store.attach_source_key("1:a", "folder", "/other|1", "/src/other");
  }
  EXPECT_FALSE(store.has_fingerprint("2:b"));
  EXPECT_FALSE(store.has_source_key("folder", "/other|1"));
  // The one file is from the committed batch; rolling back the second batch must not touch what
  // the first one wrote.
  EXPECT_THAT(store.list_session_files(session), ::testing::SizeIs(1));
}

// The statements written for every file are kept prepared between calls. A lookup that stopped at
// its first row must still end its read (under the rollback journal a read blocks another
// writer's commit), and each call sees its own values and the rows committed since.
TEST_F(ImportStoreTest, KeptStatementsEndTheirReadAndTakeEachCallsValues) {
  // The network kind selects the rollback journal, where an unfinished read blocks the commit of
  // another connection. Under WAL the insert below would succeed either way and prove nothing.
  ImportStore store(archive_, {.file_system = FileSystemKind::network});
  store.record("1:a", "/src/a", "/arch/a", 1, "a", "folder", "/a|1");
  ASSERT_TRUE(store.has_fingerprint("1:a"));

  // This connection does not wait for locks, so a read left open by has_fingerprint makes its
  // insert fail at once.
  RawDb writer(store_path_for(archive_));
  writer.exec(
      "INSERT INTO imported_files (fingerprint, source_path, dest_path, size, sha256, source_type, source_key) "
      "VALUES ('2:b', '/src/b', '/arch/b', 2, 'b', 'folder', '/b|2')");
  // The same lookup runs again with other values: 2:b was committed after the first call and must
  // be found, while 3:c must not inherit the earlier result.
  EXPECT_TRUE(store.has_fingerprint("2:b"));
  EXPECT_FALSE(store.has_fingerprint("3:c"));

  store.record("1:a", "/src/a2", "/arch/a2", 1, "a", "folder", "/a2|1");
  // The row 2:b already has a key from the raw insert, so its path stays /src/b and the new key
  // goes to the key table alone.
  store.attach_source_key("2:b", "iphone", "K|2", "/dcim/b");
  EXPECT_THAT(writer.rows("SELECT fingerprint, source_path, dest_path FROM imported_files ORDER BY fingerprint"),
              ElementsAre("1:a|/src/a2|/arch/a2", "2:b|/src/b|/arch/b"));
  // Both keys of 1:a remain although its main row was replaced. The key "/a2|1" sorts before
  // "/a|1" because the digit 2 has a lower code than the bar. The key "/b|2" is absent since the
  // raw insert wrote to imported_files only.
  EXPECT_THAT(writer.rows("SELECT source_type, source_key FROM imported_source_keys ORDER BY source_key"),
              ElementsAre("folder|/a2|1", "folder|/a|1", "iphone|K|2"));
}

// Reading is allowed where writing is not: a journal of a newer program, and one opened
// read-only (a write-protected archive). Every write is refused and the file stays as it was.
TEST_F(ImportStoreTest, NewerOrReadOnlyStoresAreReadButRefuseEveryWrite) {
  const fs::path archive = root_ / "Архив";
  {
    ImportStore store(archive);
    // Leaves one finished session in the journal, so that reading has something to return in both
    // cases.
    store.finish_session(store.create_session("folder", "/src", archive.string()), "completed");
  }
  const fs::path file = archive / ".plimber" / "imports.sqlite3";
  // The newer journal is opened for writing and refused because of its version. The read-only one
  // has version 1, which would normally be upgraded on opening; here it has to be read as it is.
  const struct {
    const char* name;
    int version;
    bool read_only;
    const char* refusal;
  } cases[] = {
      {"newer", 99, false, "Журнал создан более новой версией НОЛИКА; обновите программу."},
      {"read-only", 1, true, "открыт только для чтения"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The connection is closed at the end of this statement. Being the last one, it moves any
    // write-ahead log into the main file, so the bytes read next include the new version number.
    RawDb(file).exec("PRAGMA user_version = " + std::to_string(c.version));
    const std::string before = read_bytes(file);
    StoreOptions options;
    options.read_only = c.read_only;
    ImportStore store(archive, options);
    EXPECT_EQ(store.list_sessions().size(), 1u);
    // The calls capture the store and the paths by reference and run within the same pass of the
    // loop. They cover an insert of a session, an insert of a file and an update.
    const std::vector<std::function<void()>> writes = {
        [&] { store.create_session("folder", "/src", archive.string()); },
        [&] { store.record("1:ab", "/src/a.jpg", archive.string() + "/a.jpg", 1, "ab"); },
        [&] { store.finish_session(1, "error"); },
    };
    for (const auto& write : writes) {
      try {
        write();
        // Reached only if the write went through. The failure is not fatal, so the remaining
        // writes are still tried.
        ADD_FAILURE() << "written";
      } catch (const StoreError& refused) {
        EXPECT_THAT(refused.what(), HasSubstr(c.refusal));
      }
    }
    // Closing can still write to the main file, for example by moving a log into it, so the bytes
    // are compared only afterwards.
    store.close();
    EXPECT_EQ(read_bytes(file), before);
  }
}

TEST(FileSystemKind, NetworkAndFuseFileSystemsAreTold) {
  struct Case {
    unsigned long magic;
    FileSystemKind kind;
  } cases[] = {{0x6969, FileSystemKind::network},     {0xFF534D42, FileSystemKind::network},
               {0xFE534D42, FileSystemKind::network}, {0x517B, FileSystemKind::network},
               {0x65735546, FileSystemKind::network}, {0x01021997, FileSystemKind::network},
               {0xEF53, FileSystemKind::local},       {0x01021994, FileSystemKind::local},
               {0x9123683E, FileSystemKind::local},   {0x58465342, FileSystemKind::local}};
  // The number is printed in hex on failure, so it can be found in the table above.
  for (const Case& c : cases) EXPECT_EQ(file_system_kind_of_magic(c.magic), c.kind) << std::hex << c.magic;
  // Asks about a real path, so the number comes from the system this time and not from the table.
  EXPECT_EQ(file_system_kind("/proc"), FileSystemKind::local);
}

// Only the _windows variants are mapped, each to its device family. Other names come back
// unchanged, the empty one included, and upper case counts: iPhone is not turned into iphone.
TEST(StableSourceType, DeviceVariantsShareTheirFamily) {
  struct Case {
    const char* given;
    const char* stable;
  } cases[] = {{"iphone", "iphone"},   {"iphone_windows", "iphone"}, {"android_windows", "android"},
               {"android", "android"}, {"folder", "folder"},         {"", ""},
               {"iPhone", "iPhone"}};
  for (const Case& c : cases) EXPECT_EQ(stable_source_type(c.given), c.stable) << c.given;
}

}  // namespace
}  // namespace plimber
