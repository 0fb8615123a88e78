/*
 * Walks an archive folder and turns its media files into the items of a listing.
 * scan_archive_folder opens the starting folder and fills the trail of folder names; scan_folder
 * reads one folder, descends into subfolders as it meets them, then groups the folder's own files
 * and appends the items to the caller's vector. Thumbnails are looked up by path and stamp, not
 * made here. list_archive_media runs the walk from the root and sorts the result. A folder or
 * entry that cannot be read ends the whole listing with an exception instead of a partial list.
 */
#include "native/archive/archive_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "native/archive/archive_root.h"
#include "native/archive/cache_paths.h"
#include "native/archive/media_types.h"
#include "native/archive/motion_photo_marks.h"
#include "native/bridge/json_or_null.h"
#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/media/media_file.h"
#include "plimber/media/media_item.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error(what + plimber::path_text(path) + ": " + plimber::os_error_text(error));
}

bool is_four_digits(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The thumbnail lookups of one listing. The cache folder is opened once; without it nothing is
// cached and no file needs a check. A file's key is computed once for both of its names.
class ThumbnailLookup {
 public:
  explicit ThumbnailLookup(const fs::path& archive_root)
      : folder_path_(archive_thumbnail_folder(archive_root)) {
    folder_ = ::open(folder_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~ThumbnailLookup() {
    if (folder_ >= 0) ::close(folder_);
  }
  // The object owns folder_; a copy would close the same descriptor a second time.
  ThumbnailLookup(const ThumbnailLookup&) = delete;
  ThumbnailLookup& operator=(const ThumbnailLookup&) = delete;

  std::optional<std::string> find(const fs::path& file, const FileStamp& stamp) const {
    if (folder_ < 0) return std::nullopt;
    const std::string key = thumbnail_cache_key(file, stamp);
    for (const char* extension : {".jpg", ".png"}) {
      const std::string name = key + extension;
      struct stat info;
      if (::fstatat(folder_, name.c_str(), &info, 0) == 0) return plimber::path_text(folder_path_ / name);
    }
    return std::nullopt;
  }

 private:
  fs::path folder_path_;
  int folder_ = -1;
};

struct ListedFile {
  std::string name;  // lossy text
  fs::path path;
  FileStamp stamp;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// trail: the names of the folders from the root down to this one (lossy text), for the period.
void scan_folder(const fs::path& root, const fs::path& folder, int folder_fd, const ThumbnailLookup& thumbnails,
                 std::vector<std::string>& trail, std::vector<ArchiveMediaItem>& items) {
  // On success the DIR owns folder_fd and closedir closes it. On failure the descriptor is still
  // ours, so it is closed by hand once errno has been saved.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folder_fd));
  // The files of this folder that may belong to an item; grouped once the folder is read.
  std::vector<ListedFile> files;
  if (!dir) {
    const int error = errno;
    ::close(folder_fd);
    fail("Не удалось прочитать папку ", folder, error);
  }
  while (true) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) fail("Не удалось прочитать файл в ", folder, errno);
      break;
    }
    const std::string raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    // The cleaned name serves the name rules and the output. File system calls keep raw_name,
    // because a cleaned name may no longer match the entry on disk.
    const std::string name = plimber::sanitize_utf8(raw_name);
    if (name == ".plimber") continue;
    const fs::path path = folder / raw_name;

    struct stat info;
    // Links are not followed, so a link is neither a folder nor a regular file here and is skipped
    // below. This keeps the walk from looping or leaving the archive through one.
    if (::fstatat(::dirfd(dir.get()), raw_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      fail("Не удалось прочитать свойства ", path, errno);
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW covers a folder replaced by a link since the fstatat: the open fails instead of
      // following it.
      const int child = ::openat(::dirfd(dir.get()), raw_name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) fail("Не удалось прочитать папку ", path, errno);
      // The push and pop enclose the descent, so that back in this folder the trail again ends
      // with this folder's name.
      trail.push_back(name);
      scan_folder(root, path, child, thumbnails, trail, items);
      trail.pop_back();
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    // Sidecars are kept although they are never shown alone: the grouping below may attach them to
    // a photo or video.
    if (!archive_media_kind(name) && plimber::item_name_kind(name) != plimber::ItemNameKind::sidecar) continue;
    files.push_back(ListedFile{name, path, file_stamp(info)});
  }
  // Closes this folder before its files are grouped. During the descents above it stays open, so
  // the walk holds one descriptor per level of depth.
  dir.reset();

  // The folder's items, by the rule the import follows: archives older than it show pairs too.
  std::vector<std::string_view> names;
  names.reserve(files.size());
  // The views point into the strings of files, and the groups refer to files by position, so the
  // vector must not change from here on.
  for (const ListedFile& file : files) names.push_back(file.name);
  std::vector<plimber::MediaItem> groups = plimber::group_items(names);
  // A file the screen shows that the rule does not know stands alone.
  std::vector<bool> grouped(files.size(), false);
  for (const plimber::MediaItem& group : groups)
    for (const plimber::ItemFile& member : group.files) grouped[member.index] = true;
  // A sidecar that no group took gets no item of its own.
  for (size_t i = 0; i < files.size(); ++i)
    if (!grouped[i] && plimber::item_name_kind(files[i].name) != plimber::ItemNameKind::sidecar)
      groups.push_back(plimber::MediaItem{{{i, plimber::ItemRole::primary}}});
  for (const plimber::MediaItem& group : groups) {
    const ListedFile& primary = files[group.primary()];
    auto kind = archive_media_kind(primary.name);
    if (!kind) continue;
    ArchiveMediaItem item;
    trail.push_back(primary.name);
    PeriodFolders period = period_folders(trail);
    trail.pop_back();
    item.path = plimber::path_text(primary.path);
    item.thumbnail_path = thumbnails.find(primary.path, primary.stamp);
    item.name = primary.name;
    item.kind = std::move(*kind);
    item.year = std::move(period.year);
    item.month = std::move(period.month);
    item.day = std::move(period.day);
    item.size = primary.stamp.size;
    item.modified_ms = primary.stamp.modified_ms;
    for (const plimber::ItemFile& member : group.files) {
      const ListedFile& file = files[member.index];
      std::string path = plimber::path_text(file.path);
      if (member.role == plimber::ItemRole::motion) item.motion_path = path;
      if (member.role == plimber::ItemRole::raw) item.raw_path = path;
      if (member.role == plimber::ItemRole::sidecar) item.sidecars.push_back(path);
      // Comes last because it moves path away, after the role fields have copied it.
      item.files.push_back(ArchiveItemFile{std::move(path), file.name, plimber::item_role_name(member.role), file.stamp.size});
    }
    // Asked just for JPEG photos with no separate motion file in their group; other items keep the
    // field's default.
    if (item.kind == "photo" && !item.motion_path && plimber::is_jpeg_path(primary.name))
      item.motion_photo = is_motion_photo(primary.path, primary.stamp);
    items.push_back(std::move(item));
  }
}

}  // namespace

nlohmann::ordered_json ArchiveMediaItem::files_json() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ArchiveItemFile& file : files)
    list.push_back({{"path", file.path}, {"name", file.name}, {"role", file.role}, {"size", file.size}});
  return list;
}

// ordered_json keeps the keys in the order written here.
nlohmann::ordered_json ArchiveMediaItem::to_json() const {
  return nlohmann::ordered_json{
      {"path", path},
      {"thumbnailPath", json_or_null(thumbnail_path)},
      {"name", name},
      {"kind", kind},
      {"year", year},
      {"month", month},
      {"day", day},
      {"size", size},
      {"modifiedMs", modified_ms},
      {"motionPath", json_or_null(motion_path)},
      {"motionPhoto", motion_photo},
      {"rawPath", json_or_null(raw_path)},
      {"sidecars", sidecars},
      {"files", files_json()}};
}

// The first part of exactly four digits starts the period, and the two parts after it are taken as
// they stand: 2024, Май, 2024-05-17, a.jpg gives year 2024, month Май and day 2024-05-17.
PeriodFolders period_folders(const std::vector<std::string>& parts) {
  PeriodFolders period;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!is_four_digits(parts[i])) continue;
    period.year = parts[i];
    if (i + 1 < parts.size()) period.month = parts[i + 1];
    if (i + 2 < parts.size()) period.day = parts[i + 2];
    break;
  }
  return period;
}

// folder must be archive_root or lie below it, written in the same canonical form, since the trail
// comes from comparing the two paths as text. Items are added to those already in the vector.
void scan_archive_folder(const fs::path& archive_root, const fs::path& folder, std::vector<ArchiveMediaItem>& items) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("Не удалось прочитать папку ", folder, errno);
  ThumbnailLookup thumbnails(archive_root);
  std::vector<std::string> trail;
  // For root/2024/Май the trail starts as 2024, Май. The root itself yields ".", which is skipped,
  // leaving the trail empty.
  for (const auto& part : folder.lexically_relative(archive_root)) {
    if (part != ".") trail.push_back(plimber::path_text(part));
  }
  scan_folder(archive_root, folder, fd, thumbnails, trail, items);
}

std::vector<ArchiveMediaItem> list_archive_media(const std::string& archive_path) {
  struct stat info;
  // An archive that does not exist yet lists as empty, while an existing path that is not a folder
  // is an error.
  if (archive_path.empty() || ::stat(archive_path.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("Архив должен быть папкой.");
  const fs::path root = resolve_archive_root(archive_path);

  std::vector<ArchiveMediaItem> items;
  scan_archive_folder(root, root, items);
  // Latest day first, then latest change, then name in ascending order. Days are compared as text,
  // which suits names like 2024-05-17, sorted ahead of 2024-05-09; an empty day sorts after the
  // others.
  std::stable_sort(items.begin(), items.end(), [](const ArchiveMediaItem& a, const ArchiveMediaItem& b) {
    if (a.day != b.day) return a.day > b.day;
    if (a.modified_ms != b.modified_ms) return a.modified_ms > b.modified_ms;
    return a.name < b.name;
  });
  return items;
}

}  // namespace sorvena
