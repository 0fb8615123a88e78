#include "plimber/cli/history_json.h"

#include <string_view>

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

std::string history_json(const std::vector<ImportSession>& sessions) {
  std::string out = "[";
  for (size_t i = 0; i < sessions.size(); ++i) {
    const ImportSession& s = sessions[i];
    if (i) out += ", ";
    out += '{';
    append_json_number(out, "id", s.id, true);
    append_json_key(out, "started_at");
    append_json_string(out, s.started_at);
    append_json_key(out, "finished_at");
    append_json_string(out, s.finished_at);
    append_json_key(out, "source_type");
    append_json_string(out, s.source_type);
    append_json_key(out, "source_path");
    append_json_string(out, s.source_path);
    append_json_key(out, "archive_path");
    append_json_string(out, s.archive_path);
    append_json_key(out, "status");
    append_json_string(out, s.status);
    append_json_number(out, "media_found", s.media_found);
    append_json_number(out, "new_files", s.new_files);
    append_json_number(out, "duplicates", s.duplicates);
    append_json_number(out, "imported", s.imported);
    append_json_key(out, "error_text");
    append_json_string(out, s.error_text);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace plimber
