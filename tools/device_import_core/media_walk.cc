#include "media_walk.h"

#include <algorithm>

#include "plimber/common/text.h"
#include "plimber/media/media_file.h"

namespace device_import {

namespace {

bool has_control_character(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Returns false when the walk was ended by on_file.
bool walk_folder(DeviceSource& source, const WalkRules& rules, const std::string& media, const std::string& folder,
                 const WalkCallbacks& callbacks, bool is_root) {
  if (std::find(rules.skipped_folders.begin(), rules.skipped_folders.end(), folder) != rules.skipped_folders.end()) {
    return true;
  }
  std::vector<DeviceEntry> entries;
  try {
    if (callbacks.on_folder) callbacks.on_folder(folder);
    entries = source.list_folder(folder);
  } catch (const DeviceError& error) {
    if (error.scope == DeviceError::Scope::device) throw;
    // A missing media root is a phone without photos there, not a failure.
    if (!is_root && callbacks.on_error) callbacks.on_error(folder, error);
    return true;
  }
  std::sort(entries.begin(), entries.end(), [](const DeviceEntry& a, const DeviceEntry& b) {
    if (a.is_folder != b.is_folder) return !a.is_folder;
    return a.name < b.name;
  });
  for (const DeviceEntry& entry : entries) {
    std::string path = join_device_path(folder, entry.name);
    // Before the hidden rule: "../x.jpg" starts with a dot too, and must be reported.
    if (!is_safe_component(entry.name) || (rules.plain_names_only && has_control_character(entry.name))) {
      if (callbacks.on_error) {
        callbacks.on_error(path, DeviceError{DeviceError::Scope::file, "Недопустимое имя файла на телефоне.", ""});
      }
      continue;
    }
    if (entry.name[0] == '.') continue;
    if (entry.is_folder) {
      if (!walk_folder(source, rules, media, path, callbacks, false)) return false;
    } else if (passes_media_filter(entry.name, media)) {
      if (!callbacks.on_file(DeviceFile{path, entry.size, entry.mtime})) return false;
    }
  }
  return true;
}

}  // namespace

bool passes_media_filter(const std::string& name, const std::string& media) {
  std::optional<std::string> kind = plimber::classify_file(name);
  if (!kind) return false;
  return media == "all" || *kind == media;
}

bool is_safe_component(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  return plimber::sanitize_utf8(name) == name;
}

std::string join_device_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::pair<std::string, std::string> split_device_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"/", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

void walk_media(DeviceSource& source, const WalkRules& rules, const std::string& media,
                const WalkCallbacks& callbacks) {
  for (const std::string& root : rules.roots) {
    if (!walk_folder(source, rules, media, root, callbacks, true)) return;
  }
}

}  // namespace device_import
