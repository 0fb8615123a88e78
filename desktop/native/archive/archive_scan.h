// list_archive_media: every item below the archive folder (a photo or video with its clip, raw file
// and sidecars, grouped by the backend's item rule within each folder), read from disk on every
// call (no index, no store), with year, month and day taken from the folder names the import
// writes (year / month / day / file) and the cached thumbnail if one exists. A JPEG is read only
// for the XMP that makes it a motion photo, once per version of the file (motion_photo_marks.h).
// Never writes.
//
// The walk visits entries in the order the file system lists them; ".plimber" (exact name) is
// skipped at any depth; symbolic links, devices and sockets are neither followed nor listed. It is
// all or nothing: one unreadable folder, entry or file information fails the whole listing with a
// Russian text ending in " (os error N)". Runs on the caller's thread; shares no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sorvena {

// One file of an item (the backend's item rule, media_item.h), for the inspector.
struct ArchiveItemFile {
  std::string path, name;
  std::string role;  // "primary", "motion", "raw", "sidecar"
  uint64_t size = 0;
};

// One item of the archive: its primary's fields and its companions.
struct ArchiveMediaItem {
  std::string path;
  std::optional<std::string> thumbnail_path;
  std::string name;
  std::string kind;  // "photo" or "video"
  std::string year, month, day;
  uint64_t size = 0;
  uint64_t modified_ms = 0;
  std::optional<std::string> motion_path;  // a Live Photo's clip
  bool motion_photo = false;               // a JPEG with its clip inside, by its XMP
  std::optional<std::string> raw_path;     // the raw file of a raw + JPEG pair
  std::vector<std::string> sidecars;
  std::vector<ArchiveItemFile> files;      // every file of the item, the primary first

  // {"path", "thumbnailPath", "name", "kind", "year", "month", "day", "size", "modifiedMs",
  //  "motionPath", "motionPhoto", "rawPath", "sidecars", "files": [{"path", "name", "role", "size"}]}.
  nlohmann::ordered_json to_json() const;
  nlohmann::ordered_json files_json() const;
};

// Appends the items of `folder` and its subfolders, in walk order. Throws
// std::runtime_error with the Russian failure text.
void scan_archive_folder(const std::filesystem::path& archive_root, const std::filesystem::path& folder,
                         std::vector<ArchiveMediaItem>& items);

// The listing: empty when the path names nothing (or is empty); "Архив должен быть папкой." for a
// file; "Не удалось открыть архив: ..." when the folder cannot be resolved; else the items, sorted
// stably by day (bytewise, descending), modification time (descending), name (ascending).
std::vector<ArchiveMediaItem> list_archive_media(const std::string& archive_path);

// The year, month and day of a path below the archive root, given as its components (folders,
// then the file name): the first component of exactly four ASCII digits, and the one or two after
// it (empty when absent); all empty without such a component.
struct PeriodFolders {
  std::string year, month, day;
};
PeriodFolders period_folders(const std::vector<std::string>& components);

}  // namespace sorvena
