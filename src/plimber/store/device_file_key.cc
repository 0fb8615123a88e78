/*
 * Turns a phone's identity and the details of its files into text and back. Folder names and keys
 * share one percent encoder, which is told by a function which bytes to escape, and one decoder.
 * Manifest lines use backslash escapes instead, applied to a whole key.
 */
#include "plimber/store/device_file_key.h"

#include <algorithm>
#include <vector>

#include "plimber/common/text.h"

namespace plimber {

namespace {

constexpr std::string_view kDeviceFolderPrefix = "device-";

// Everything else is escaped in a folder name, dots and slashes included: "R58N 12/34" becomes
// "device-R58N%2012%2F34".
bool is_plain_identity_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "|" separates the fields of a key and "%" starts an escape, so neither may stand bare in a name.
// Bytes from 0x80 up pass unchanged, which leaves UTF-8 names readable.
bool needs_escape_in_key(unsigned char c) { return c == '%' || c == '|' || c == '\\' || c < 0x20 || c == 0x7f; }

std::string percent_encode(const std::string& text, bool (*escaped)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned here: a negative char would make the shift below index outside
  // kHex.
  for (unsigned char c : text) {
    if (escaped(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must be there: in "a%2" the percent is at 1 and 1 + 2 reaches the size 3, so
    // the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<int64_t> whole_number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t value = 0;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and is not a number.
  if (i == text.size()) return std::nullopt;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

std::string device_staging_folder(const std::string& identity) {
  return std::string(kDeviceFolderPrefix) + percent_encode(identity, [](unsigned char c) {
           return !is_plain_identity_byte(c);
         });
}

std::optional<std::string> identity_of_device_folder(const std::string& folder_name) {
  if (!starts_with(folder_name, kDeviceFolderPrefix) || folder_name.size() == kDeviceFolderPrefix.size())
    return std::nullopt;
  // Decoding alone accepts too much: "device-%41" gives "A", whose folder is written "device-A",
  // so the comparison below refuses it.
  std::optional<std::string> identity = percent_decode(std::string_view(folder_name).substr(kDeviceFolderPrefix.size()));
  // Only the spelling device_staging_folder writes: a phone's own folder named "device-..." in a
  // staging folder of another layout stays a plain folder.
  if (!identity || identity->empty() || device_staging_folder(*identity) != folder_name) return std::nullopt;
  return identity;
}

// A negative size is written as 0. The text ends in the bare size, so the prefix for size 73 also
// begins the keys of size 739.
std::string device_file_key_prefix(const std::string& identity, const std::string& device_path, int64_t size) {
  return "@" + percent_encode(identity, needs_escape_in_key) + "|" + percent_encode(device_path, needs_escape_in_key) +
         "|" + std::to_string(std::max<int64_t>(size, 0));
}

std::string device_file_key_text(const DeviceFileKey& key) {
  return device_file_key_prefix(key.identity, key.device_path, key.size) + "|" + std::to_string(key.mtime);
}

std::optional<DeviceFileKey> parse_device_file_key(const std::string& text) {
  if (!starts_with(text, "@")) return std::nullopt;
  std::vector<std::string_view> parts;
  std::string_view rest = std::string_view(text).substr(1);
  // Encoded names hold no bare "|", so splitting comes before decoding. Empty fields are kept, and
  // the piece after the last bar is added below the loop.
  for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest = rest.substr(bar + 1))
    parts.push_back(rest.substr(0, bar));
  parts.push_back(rest);
  if (parts.size() != 4) return std::nullopt;
  std::optional<std::string> identity = percent_decode(parts[0]);
  std::optional<std::string> path = percent_decode(parts[1]);
  std::optional<int64_t> size = whole_number(parts[2]);
  std::optional<int64_t> mtime = whole_number(parts[3]);
  if (!identity || !path || !size || !mtime) return std::nullopt;
  return DeviceFileKey{*identity, *path, *size, *mtime};
}

std::string escape_manifest_line(std::string_view key) {
  std::string line;
  for (char c : key) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

std::string unescape_manifest_line(std::string_view line) {
  std::string key;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (line[i] != '\\' || i + 1 == line.size()) {
      key += line[i];
      continue;
    }
    const char next = line[++i];
    // The pair is consumed together, so an escaped backslash followed by "n" yields a backslash
    // and an "n", not a line end.
    key += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return key;
}

}  // namespace plimber
