// The history listing printed by "history-json": one line holding a JSON array with one object per
// session, in the order given. Keys and their order are fixed (id, started_at, finished_at,
// source_type, source_path, archive_path, status, media_found, new_files, duplicates, imported,
// error_text); separators are ", " and ": " with no other white space; text outside ASCII stays
// raw UTF-8 and stored bytes that are not UTF-8 become U+FFFD. The shell passes the line to the
// page unchanged, so its bytes are part of the contract.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plimber/store/import_store.h"

namespace plimber {

// A JSON string literal of the text: quotation marks, backslashes and control characters
// escaped, text outside ASCII raw UTF-8, bytes that are not UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view raw);

// `"key": ` after ", " unless it is the first key of its object (the key is plain ASCII).
void append_json_key(std::string& out, std::string_view key, bool first = false);

// The key (as append_json_key) followed by a whole number or by true / false.
void append_json_number(std::string& out, std::string_view key, int64_t value, bool first = false);
void append_json_bool(std::string& out, std::string_view key, bool value);

// The array without a line end; "[]" for no sessions.
std::string history_json(const std::vector<ImportSession>& sessions);

}  // namespace plimber
