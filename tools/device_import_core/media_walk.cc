#include "media_walk.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "plimber/common/text.h"

#include "plimber/media/media_file.h"
#include "plimber/media/media_item.h"

namespace device_import {

namespace {

const char* kRepeatedFolderText =
    "Папка на телефоне повторяет уже просмотренную папку (ссылка сама на себя или копия), в неё не захожу.";
// What the walk makes of a file (the listing's words); compared by address.
const char* const kMedia = "media";
const char* const kMediaChoice = "media_choice";
const char* const kNotMedia = "not_media";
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
    const FolderFiles files = folder_files(entries);
    // A file: listed with what the walk makes of it, handed on when it is media.
    auto hand_on = [&](size_t e) {
      const DeviceFile file{join_device_path(folder, entries[e].name), entries[e].size, entries[e].mtime};
      if (callbacks_.on_listed) callbacks_.on_listed(file, files.states[e]);
      return files.states[e] != kMedia || callbacks_.on_file(file);
    };
    for (size_t e = 0; e < entries.size(); ++e) {
      const DeviceEntry& entry = entries[e];
      std::string path = join_device_path(folder, entry.name);
      // Before the hidden rule: "../x.jpg" starts with a dot too, and must be reported.
      if (!walkable(entry)) {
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
      } else if (!files.follows[e]) {
        if (!hand_on(e)) return false;
        for (size_t sidecar : files.sidecars_of[e])
          if (!hand_on(sidecar)) return false;
      }
    }
    return true;
  }

 private:
  bool walkable(const DeviceEntry& entry) const {
    return is_safe_component(entry.name) && !(rules_.plain_names_only && has_control_character(entry.name));
  }

  // What the walk makes of each file of one listing: a photo or video by the media choice; a
  // sidecar (an iPhone's .AAE edit, an .xmp) by its item's primary, so it comes with the photo it
  // belongs to and stays behind with it; a sidecar with no media of its stem is no media. A
  // sidecar of an item follows its primary, so a limit that ends the walk after a photo leaves no
  // edit file without it, and never counts a sidecar.
  struct FolderFiles {
    std::vector<const char*> states;               // per entry
    std::vector<bool> follows;                     // a sidecar handed on after its primary
    std::vector<std::vector<size_t>> sidecars_of;  // per primary entry, in name order
  };

  FolderFiles folder_files(const std::vector<DeviceEntry>& entries) const {
    FolderFiles files{std::vector<const char*>(entries.size(), kNotMedia), std::vector<bool>(entries.size(), false),
                      std::vector<std::vector<size_t>>(entries.size())};
    std::vector<size_t> grouped;
    std::vector<std::string_view> names;
    bool any_sidecar = false;
    for (size_t e = 0; e < entries.size(); ++e) {
      const DeviceEntry& entry = entries[e];
      if (entry.is_folder || !walkable(entry) || entry.name[0] == '.') continue;
      const plimber::ItemNameKind kind = plimber::item_name_kind(entry.name);
      if (kind == plimber::ItemNameKind::other) continue;
      if (kind == plimber::ItemNameKind::sidecar) {
        any_sidecar = true;
      } else {
        files.states[e] = passes_media_filter(entry.name, media_) ? kMedia : kMediaChoice;
      }
      grouped.push_back(e);
      names.push_back(entry.name);
    }
    if (!any_sidecar) return files;
    for (const plimber::MediaItem& item : plimber::group_items(names)) {
      const size_t primary = grouped[item.primary()];
      for (const plimber::ItemFile& file : item.files) {
        if (file.role != plimber::ItemRole::sidecar) continue;
        const size_t sidecar = grouped[file.index];
        files.states[sidecar] = files.states[primary];
        files.follows[sidecar] = true;
        files.sidecars_of[primary].push_back(sidecar);
      }
    }
    return files;
  }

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

bool is_sidecar(const DeviceFile& file) {
  return plimber::item_name_kind(split_device_path(file.path).second) == plimber::ItemNameKind::sidecar;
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
