#include "media_walk.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "plimber/common/text.h"

#include "plimber/media/media_file.h"

namespace device_import {

namespace {

const char* kRepeatedFolderText =
    "Папка на телефоне повторяет уже просмотренную папку (ссылка сама на себя или копия), в неё не захожу.";
const char* kTooDeepText = "Папки на телефоне вложены слишком глубоко, дальше не захожу.";

// App folders whose pictures are never the family's: "Android/data", "Android/obb".
bool is_app_folder(const std::string& parent_name, const std::string& name) {
  return plimber::ascii_lower(parent_name) == "android" &&
         (plimber::ascii_lower(name) == "data" || plimber::ascii_lower(name) == "obb");
}

bool has_control_character(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// What a listing shows, for telling a folder that repeats one above it.
std::string listing_signature(const std::vector<DeviceEntry>& sorted) {
  std::string signature;
  for (const DeviceEntry& entry : sorted) {
    signature += entry.name;
    signature += fmt::format("\x1f{}\x1f{}\x1f{}\x1e", entry.is_folder ? 1 : 0, entry.size, entry.mtime.value_or(-1));
  }
  return signature;
}

class Walk {
 public:
  Walk(DeviceSource& source, const WalkRules& rules, const std::string& media, const WalkCallbacks& callbacks)
      : source_(source), rules_(rules), media_(media), callbacks_(callbacks) {}

  // Returns false when the walk was ended by a callback.
  bool folder(const std::string& folder, bool is_root) {
    if (std::find(rules_.skipped_folders.begin(), rules_.skipped_folders.end(), folder) != rules_.skipped_folders.end()) {
      return true;
    }
    std::vector<DeviceEntry> entries;
    try {
      if (callbacks_.on_folder && !callbacks_.on_folder(folder)) return false;
      entries = source_.list_folder(folder);
    } catch (const DeviceError& error) {
      if (error.scope == DeviceError::Scope::device) throw;
      // A missing media root is a phone without photos there, not a failure.
      if (!is_root && callbacks_.on_error) callbacks_.on_error(folder, error);
      return true;
    }
    std::sort(entries.begin(), entries.end(), [](const DeviceEntry& a, const DeviceEntry& b) {
      if (a.is_folder != b.is_folder) return !a.is_folder;
      return a.name < b.name;
    });
    // A folder that holds itself repeats the listing of a folder already walked, files and all.
    // A listing of folders only may repeat in a real tree ("sub/sub/sub"): it is followed, and
    // the depth cap ends a loop of those.
    const bool holds_files =
        std::any_of(entries.begin(), entries.end(), [](const DeviceEntry& entry) { return !entry.is_folder; });
    if (holds_files && !seen_.insert(listing_signature(entries)).second) {
      leave_out(folder, kRepeatedFolderText);
      return true;
    }
    const std::string name = split_device_path(folder).second;
    for (const DeviceEntry& entry : entries) {
      std::string path = join_device_path(folder, entry.name);
      // Before the hidden rule: "../x.jpg" starts with a dot too, and must be reported.
      if (!is_safe_component(entry.name) || (rules_.plain_names_only && has_control_character(entry.name))) {
        report(path, "Недопустимое имя файла на телефоне.");
        continue;
      }
      if (entry.name[0] == '.') continue;
      if (entry.is_folder) {
        if (is_app_folder(name, entry.name)) continue;
        if (depth_ >= kMaxWalkDepth) {
          leave_out(path, kTooDeepText);
          continue;
        }
        ++depth_;
        const bool go_on = this->folder(path, false);
        --depth_;
        if (!go_on) return false;
      } else {
        const bool passes = passes_media_filter(entry.name, media_);
        if (callbacks_.on_listed) {
          const char* state = passes ? "media" : plimber::classify_file(entry.name) ? "media_choice" : "not_media";
          callbacks_.on_listed(DeviceFile{path, entry.size, entry.mtime}, state);
        }
        if (passes && !callbacks_.on_file(DeviceFile{path, entry.size, entry.mtime})) return false;
      }
    }
    return true;
  }

 private:
  void report(const std::string& path, const std::string& text) {
    if (callbacks_.on_error) callbacks_.on_error(path, DeviceError{DeviceError::Scope::file, text, ""});
  }

  void leave_out(const std::string& path, const std::string& text) {
    if (callbacks_.on_left_out) {
      callbacks_.on_left_out(path, text);
    } else {
      report(path, text);
    }
  }

  DeviceSource& source_;
  const WalkRules& rules_;
  const std::string& media_;
  const WalkCallbacks& callbacks_;
  int depth_ = 0;                    // folders below the root
  std::set<std::string> seen_;       // the listings with files walked so far
};

}  // namespace

bool passes_media_filter(const std::string& name, const std::string& media) {
  std::optional<std::string> kind = plimber::classify_file(name);
  if (!kind) return false;
  return media == "all" || *kind == media;
}

bool is_safe_component(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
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
    if (!Walk(source, rules, media, callbacks).folder(root, true)) return;
  }
}

}  // namespace device_import
