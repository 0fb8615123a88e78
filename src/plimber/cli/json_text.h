// The pieces of the one-line JSON the backend prints (history-json, verify --json, undo --json):
// separators ", " and ": " with no other white space, text outside ASCII raw UTF-8, bytes that
// are not UTF-8 as U+FFFD. Each appends to `out`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plimber {

// A JSON string literal of the text: quotation marks, backslashes and control characters
// escaped, text outside ASCII raw UTF-8, bytes that are not UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view raw);

// `"key": ` after ", " unless it is the first key of its object (the key is plain ASCII).
void append_json_key(std::string& out, std::string_view key, bool first = false);

// The key (as append_json_key) followed by a whole number or by true / false.
void append_json_number(std::string& out, std::string_view key, int64_t value, bool first = false);
void append_json_bool(std::string& out, std::string_view key, bool value);

}  // namespace plimber
