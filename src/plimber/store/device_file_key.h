// How the journal and the skip manifest name one file of a phone that names itself (iPhone UDID,
// Android serial): the phone, the file's path on it, its size and its modification time. Shared
// by the import (which keys staged files), the store (which writes the manifest) and the phone
// helpers (which read it), so the three can never spell a key differently. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plimber {

// A phone that names itself (iPhone UDID, Android serial) downloads into a folder of its own
// inside the staging folder, so two phones never share a staged file and the import knows
// which phone each file came from. The folder's name holds the identity percent-encoded.
std::string device_staging_folder(const std::string& identity);
// The identity back from such a folder's name; nullopt for any other name.
std::optional<std::string> identity_of_device_folder(const std::string& folder_name);

// One file of a phone that names itself, as the skip manifest and the journal key it: which
// phone, where on it ("/DCIM/100APPLE/IMG_0001.HEIC", as the phone spells it), its size and its
// modification time (seconds). Two phones with the same names and sizes never share a key.
struct DeviceFileKey {
  std::string identity;
  std::string device_path;
  int64_t size = 0;
  int64_t mtime = 0;
};

// "@" + identity + "|" + device path + "|" + size + "|" + mtime, the two names percent-encoded
// for "%", "|", "\\", control characters and DEL: the text never holds a line end.
std::string device_file_key_text(const DeviceFileKey& key);
// The same without the modification time (for phones that do not report it), a prefix of the
// full text.
std::string device_file_key_prefix(const std::string& identity, const std::string& device_path, int64_t size);
// nullopt for a text that is not a device file key (the plain keys of the other sources).
std::optional<DeviceFileKey> parse_device_file_key(const std::string& text);

// A line of the device skip manifest holds one key with "\\", LF and CR written as "\\\\",
// "\\n" and "\\r", so a name with a line end stays one line.
std::string escape_manifest_line(std::string_view key);
std::string unescape_manifest_line(std::string_view line);

}  // namespace plimber
