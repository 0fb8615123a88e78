/*
 * Appends JSON pieces to a string the caller owns. The number and bool helpers go through
 * append_json_key for the separator; braces and brackets are left to the caller.
 */
#include "plimber/cli/json_text.h"

#include "plimber/common/text.h"

namespace plimber {

void append_json_string(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = sanitize_utf8(raw);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The key is written without escaping, so it must not contain quotation marks, backslashes or
// control characters.
void append_json_key(std::string& out, std::string_view key, bool first) {
  if (!first) out += ", ";
  out += '"';
  out += key;
  out += "\": ";
}

void append_json_number(std::string& out, std::string_view key, int64_t value, bool first) {
  append_json_key(out, key, first);
  out += std::to_string(value);
}

void append_json_bool(std::string& out, std::string_view key, bool value) {
  append_json_key(out, key);
  out += value ? "true" : "false";
}

}  // namespace plimber
