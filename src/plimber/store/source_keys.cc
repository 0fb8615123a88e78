// Source keys (which source files are known to be in the archive) and the skip manifest made of
// them for the device helpers.
#include <fmt/core.h>
#include <sqlite3.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/store/device_file_key.h"
#include "plimber/store/import_store.h"
#include "plimber/store/source_key_rows.h"
#include "plimber/store/statement.h"

namespace plimber {

namespace fs = std::filesystem;
using store_sql::Doing;
using store_sql::Statement;
using store_sql::WriteTransaction;

// The row is keyed by type and key, and the device columns are derived from the key itself, so
// callers never pass them. It opens no transaction, which lets attach_source_key put this insert
// and its own update into one.
void store_sql::record_source_key(sqlite3* db, const fs::path& store, Doing doing, const std::string& type,
                                  const std::string& key, const std::string& fingerprint,
                                  const std::string& source_path, StatementCache* cache) {
  if (type.empty() || key.empty()) return;
  static constexpr const char* kSql =
      "INSERT OR REPLACE INTO imported_source_keys "
      "(source_type, source_key, fingerprint, source_path, source_device, device_path) VALUES (?, ?, ?, ?, ?, ?)";
  // A key that does not parse as a device file key is still recorded, with both device columns as
  // empty strings.
  const std::optional<DeviceFileKey> device_file = parse_device_file_key(key);
  (cache ? Statement(*cache, db, store, doing, kSql) : Statement(db, store, doing, kSql))
      .bind(1, type)
      .bind(2, key)
      .bind(3, fingerprint)
      .bind(4, source_path)
      .bind(5, device_file ? device_file->identity : std::string())
      .bind(6, device_file ? device_file->device_path : std::string())
      .run();
}

namespace {

// Parent folders are created; a failure is the store's Russian error.
void write_manifest_file(const fs::path& file, const std::string& text) {
  // Every failure below ends here, and the throw leaves write_manifest_file, so the code after a
  // fail call runs only when that check passed.
  auto fail = [&](int error_number) {
    throw StoreError(fmt::format("Не удалось записать список известных файлов {}: {}", printable_path(file),
                                 os_error_text(error_number)));
  };
  std::error_code ec;
  // A bare file name has no parent path, and there is then no folder to create.
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) fail(ec.value());
  }
  // Streams do not promise to set errno, so it is cleared first: a value left by an earlier call
  // would otherwise be reported as the cause. If it is still 0 after a failure, EIO stands in.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) fail(errno ? errno : EIO);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered text, so a full disk may show up only here. The stream is
  // therefore tested after close, which also catches a failed write.
  out.close();
  if (!out) fail(errno ? errno : EIO);
}

}  // namespace

bool is_skip_manifest_name(std::string_view file_name) { return starts_with(file_name, SKIP_MANIFEST_PREFIX); }

// Reduces a type to its family by prefix, so "iphone" followed by any suffix becomes "iphone".
// Other types come back unchanged, including the empty one.
std::string stable_source_type(const std::string& source_type) {
  if (starts_with(source_type, "iphone")) return "iphone";
  if (starts_with(source_type, "android")) return "android";
  return source_type;
}

// Looks in imported_source_keys first and then in imported_files, since a key may be in either
// table. An empty type or key is never known, because empty columns mark rows without a source
// key.
bool ImportStore::has_source_key(const std::string& type, const std::string& key) {
  if (type.empty() || key.empty()) return false;
  {
    Statement s(handle(), path_, Doing::read,
                "SELECT 1 FROM imported_source_keys WHERE source_type = ? AND source_key = ? LIMIT 1");
    s.bind(1, type).bind(2, key);
    if (s.step()) return true;
  }
  Statement s(handle(), path_, Doing::read,
              "SELECT 1 FROM imported_files WHERE source_type = ? AND source_key = ? LIMIT 1");
  s.bind(1, type).bind(2, key);
  return s.step();
}

// Reads the same two tables as has_source_key; UNION drops a key found in both. Unlike
// write_device_skip_manifest, it does not ask whether the content behind a key is still listed.
std::set<std::string> ImportStore::known_source_keys(const std::string& type) {
  std::set<std::string> keys;
  if (type.empty()) return keys;
  Statement s(handle(), path_, Doing::read,
              "SELECT source_key FROM imported_source_keys WHERE source_type = ?1 AND source_key != '' "
              "UNION SELECT source_key FROM imported_files WHERE source_type = ?1 AND source_key != ''");
  s.bind(1, type);
  while (s.step()) keys.insert(s.text(0));
  return keys;
}

void ImportStore::attach_source_key(const std::string& fingerprint, const std::string& type,
                                    const std::string& key, const std::string& source_path) {
  if (type.empty() || key.empty()) return;
  WriteTransaction tx(writable(), path_, Doing::write);
  store_sql::record_source_key(db_, path_, Doing::write, type, key, fingerprint, source_path, statements_.get());
  // Fills in the source only where the type or key is still empty, so a file that already has both
  // keeps them. A second source of the same content is then held by the imported_source_keys row
  // alone.
  Statement(*statements_, db_, path_, Doing::write,
            "UPDATE imported_files SET source_type = ?, source_key = ?, source_path = ? "
            "WHERE fingerprint = ? AND (source_type = '' OR source_key = '')")
      .bind(1, type)
      .bind(2, key)
      .bind(3, source_path)
      .bind(4, fingerprint)
      .run();
  // One commit covers both writes, so the key row and the file row change together.
  tx.commit();
}

size_t ImportStore::write_source_skip_manifest(const std::string& type, const std::filesystem::path& file,
                                               const char* line_end) {
  std::set<std::string> keys = known_source_keys(type);  // a set of bytes: sorted by character code
  std::string text;
  bool first = true;
  auto add_line = [&](std::string_view line) {
    // The separator goes before each line but the first, so the file does not end with line_end,
    // and no keys give an empty file.
    if (!first) text += line_end;
    first = false;
    text += line;
  };
  for (const std::string& key : keys) {
    add_line(key);
    // Each key with a bar after its first character gets a second line with the last part replaced
    // by 0: "a/b.jpg|120" also yields "a/b.jpg|0". Searching from the end keeps bars inside the
    // path intact. A key without a bar, or with its last bar at the very start, yields one line.
    size_t bar = key.rfind('|');
    if (bar != std::string::npos && bar > 0) add_line(key.substr(0, bar) + "|0");
  }

  write_manifest_file(file, text);
  // Counts keys, not lines: one key that produced two lines counts as 1.
  return keys.size();
}

size_t ImportStore::write_device_skip_manifest(const std::string& type, const std::filesystem::path& file) {
  // A key counts only while the journal still lists the content it names: after an undo the
  // phone's file is fetched again.
  std::set<std::string> keys;
  if (!type.empty()) {
    // The EXISTS test applies to the first half alone; keys in the second half come from
    // imported_files rows, which are themselves the listed content.
    Statement s(handle(), path_, Doing::read,
                "SELECT k.source_key FROM imported_source_keys k WHERE k.source_type = ?1 AND k.source_key != '' "
                "AND EXISTS (SELECT 1 FROM imported_files f WHERE f.fingerprint = k.fingerprint) "
                "UNION SELECT source_key FROM imported_files WHERE source_type = ?1 AND source_key != ''");
    s.bind(1, type);
    while (s.step()) keys.insert(s.text(0));
  }
  std::string text;
  for (const std::string& key : keys) {
    // Escaping belongs to the line format, as each key takes exactly one line. Here every line
    // ends with a newline, the last included, unlike in write_source_skip_manifest.
    text += escape_manifest_line(key);
    text += '\n';
  }
  write_manifest_file(file, text);
  return keys.size();
}

}  // namespace plimber
