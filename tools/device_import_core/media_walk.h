// The walk over a phone's media area: folders depth-first in name order, files before the folders
// beside them, hidden entries (a leading dot: thumbnail caches such as .thumbnails, our own partial
// downloads) left out, and only the photos and videos that pass the media filter handed on, with
// the sidecars (an iPhone's .AAE edit, an .xmp) of the items whose primary passes: the engine's
// item rule then finds them beside their photo in the staging folder. Names that could leave the
// staging folder ("..", a slash, NUL; before the hidden rule, as "../x.jpg" starts with a dot too)
// and, where the rules ask for plain names, names with control characters are reported and never
// handed on. The app folders Android/data and Android/obb (app caches, ad banners, game assets) are
// never entered, wherever they sit, on every helper. A phone's file system can loop (a folder that
// holds itself): a folder whose listing, files included, repeats one already walked (names, sizes
// and times alike), or one deeper than kMaxWalkDepth, is reported and not entered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device_source.h"

namespace device_import {

struct WalkRules {
  std::vector<std::string> roots;            // device folders to start from, e.g. "/DCIM"
  std::vector<std::string> skipped_folders;  // device folders never entered, e.g. "/Android/data"
  bool plain_names_only = false;             // names with control characters are refused too
};

struct DeviceFile {
  std::string path;  // device path, "/DCIM/100APPLE/IMG_0001.HEIC"
  int64_t size = -1;
  std::optional<int64_t> mtime;
};

// "all", "photo" or "video": does a file of this name pass?
bool passes_media_filter(const std::string& name, const std::string& media);

// A sidecar the walk hands on after its photo (".AAE", ".xmp", ".thm").
bool is_sidecar(const DeviceFile& file);

// True for a name that is safe as one path component on disk.
bool is_safe_component(const std::string& name);

inline constexpr int kMaxWalkDepth = 32;  // folders below a root

struct WalkCallbacks {
  // Before a folder is listed; return false to end the walk (a stop, or the phone went silent).
  std::function<bool(const std::string& folder)> on_folder;
  // A media file; return false to end the walk.
  std::function<bool(const DeviceFile& file)> on_file;
  // A folder that could not be listed or an entry with an unsafe name (scope file errors only;
  // device errors end the walk by propagating).
  std::function<void(const std::string& path, const DeviceError& error)> on_error;
  // A folder left out on purpose (a loop, too deep), with the text why; optional (on_error
  // otherwise). Nothing failed: the phone's photos are walked as far as they can be.
  std::function<void(const std::string& path, const std::string& text)> on_left_out;
  // Every file of the area the walk looks at, before on_file, with what the walk makes of it:
  // "media", "media_choice" (a photo or video the media choice leaves out, or a sidecar of one)
  // or "not_media" (a sidecar too when no photo or video of its stem is beside it).
  // Optional: the record of what the phone held.
  std::function<void(const DeviceFile& file, const char* state)> on_listed = {};
};

// Walks the roots; a root that does not exist is an empty area. Throws DeviceError of scope device.
void walk_media(DeviceSource& source, const WalkRules& rules, const std::string& media,
                const WalkCallbacks& callbacks);

// "/a/b" + "c" -> "/a/b/c"; "/" + "c" -> "/c".
std::string join_device_path(const std::string& folder, const std::string& name);

// The folder and the last component: "/a/b/c.jpg" -> {"/a/b", "c.jpg"}; "/c.jpg" and "c.jpg" ->
// {"/", "c.jpg"}.
std::pair<std::string, std::string> split_device_path(const std::string& path);

}  // namespace device_import
