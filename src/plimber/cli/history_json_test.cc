/*
 * Compares history_json with complete expected lines, since the bytes themselves are the contract.
 * The session helper makes the input and the object helper the matching JSON, so the two must be
 * changed together. A separate test feeds a broken byte to the text fields to show that none of
 * them skips the repair.
 */
#include "plimber/cli/history_json.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

// The staging path, total_seen and ignored are set to values found nowhere in the expected text,
// so printing one of them by mistake would fail the comparison.
ImportSession session(int64_t id, std::string error_text = "") {
  ImportSession s;
  s.id = id;
  s.started_at = "2024-05-01 13:45:10";
  s.finished_at = "2024-05-01 13:47:00";
  s.source_type = "folder";
  s.source_path = "/photos";
  s.archive_path = "/archive";
  s.staging_path = "/tmp/not-printed";
  s.status = "completed";
  s.total_seen = 99;
  s.media_found = 4;
  s.ignored = 95;
  s.new_files = 3;
  s.duplicates = 1;
  s.imported = 2;
  s.error_text = std::move(error_text);
  return s;
}

// error_json is pasted in as it is, so the caller passes it already quoted and escaped.
std::string object(int64_t id, const std::string& error_json) {
  return "{\"id\": " + std::to_string(id) +
         ", \"started_at\": \"2024-05-01 13:45:10\", \"finished_at\": \"2024-05-01 13:47:00\", "
         "\"source_type\": \"folder\", \"source_path\": \"/photos\", \"archive_path\": \"/archive\", "
         "\"status\": \"completed\", \"media_found\": 4, \"new_files\": 3, \"duplicates\": 1, \"imported\": "
         "2, "
         "\"error_text\": " +
         error_json + "}";
}

TEST(HistoryJson, WritesTheExactLine) {
  // Starts from the common session and overrides what a phone run still in progress looks like: no
  // finish time and counters at zero. Its JSON is spelled out in full below because the object
  // helper has fixed values.
  ImportSession device = session(7);
  device.source_type = "iphone_windows";
  device.source_path = "iPhone Маши";
  device.archive_path = "/home/мама/Семейный архив";
  device.status = "running";
  device.finished_at = "";
  device.media_found = device.new_files = device.duplicates = device.imported = 0;

  // In the control character case the length 12 covers the literal up to the slash, and the zero
  // byte is added separately because a C string would end at it. Byte 7f is expected unescaped,
  // unlike 01 and 1f.
  struct Case {
    const char* name;
    std::vector<ImportSession> sessions;
    std::string expected;
  } cases[] = {
      {"empty", {}, "[]"},
      {"one", {session(1)}, "[" + object(1, "\"\"") + "]"},
      {"several in the given order",
       {session(3), session(2, "x"), session(1)},
       "[" + object(3, "\"\"") + ", " + object(2, "\"x\"") + ", " + object(1, "\"\"") + "]"},
      {"quotes and backslashes",
       {session(1, "path \"C:\\Users\\Маша\" failed")},
       "[" + object(1, "\"path \\\"C:\\\\Users\\\\Маша\\\" failed\"") + "]"},
      {"control characters",
       {session(1, std::string("a\nb\r\tc\b\f\x01\x1f\x7f/", 12) + std::string(1, '\0'))},
       "[" + object(1, "\"a\\nb\\r\\tc\\b\\f\\u0001\\u001f\x7f/\\u0000\"") + "]"},
      {"invalid UTF-8 becomes U+FFFD",
       {session(1, "bad \xff and cut \xd0")},
       "[" + object(1, "\"bad \xEF\xBF\xBD and cut \xEF\xBF\xBD\"") + "]"},
      {"Cyrillic and a running device session stay raw",
       {device},
       "[{\"id\": 7, \"started_at\": \"2024-05-01 13:45:10\", \"finished_at\": \"\", "
       "\"source_type\": \"iphone_windows\", \"source_path\": \"iPhone Маши\", "
       "\"archive_path\": \"/home/мама/Семейный архив\", \"status\": \"running\", \"media_found\": 0, "
       "\"new_files\": 0, \"duplicates\": 0, \"imported\": 0, \"error_text\": \"\"}]"},
  };
  // No gaps are passed, so backup_missing must not appear in any of these lines.
  for (const Case& c : cases) EXPECT_EQ(history_json(c.sessions), c.expected) << c.name;
}

TEST(HistoryJson, InvalidBytesInEveryTextFieldAreReplaced) {
  ImportSession s = session(1);
  // A lone c3 opens a two-byte UTF-8 sequence that never gets its second byte, so each field is
  // invalid by itself.
  s.started_at = s.finished_at = s.source_type = s.source_path = s.archive_path = s.status = s.error_text =
      "\xc3";
  std::string json = history_json({s});
  // The replacement is written as ef bf bd, so a c3 left in the line can only be an unrepaired
  // input byte.
  EXPECT_EQ(json.find('\xc3'), std::string::npos) << json;
  size_t replaced = 0;
  for (size_t at = json.find("\xEF\xBF\xBD"); at != std::string::npos; at = json.find("\xEF\xBF\xBD", at + 1))
    ++replaced;
  // One replacement for each of the seven text fields set above; a smaller count would mean that a
  // field was dropped or its byte lost.
  EXPECT_EQ(replaced, 7u);
}

}  // namespace
}  // namespace plimber
