#include "plimber/engine/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "plimber/common/errors.h"
#include "plimber/engine/file_error.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// Ranks the separator below every byte, which makes a plain byte comparison of whole paths
// compare them component by component.
inline unsigned rank(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

class DirHandle {
 public:
  explicit DirHandle(DIR* dir) : dir_(dir) {}
  ~DirHandle() {
    if (dir_) ::closedir(dir_);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Folders only the system may open: a memory card's root on macOS holds .Trashes,
// .Spotlight-V100 and .fseventsd, an ext4 disk "lost+found".
bool closed_system_folder(std::string_view name) {
  static constexpr std::string_view names[] = {".Trashes",        ".Spotlight-V100",         ".fseventsd",
                                               ".TemporaryItems", ".DocumentRevisions-V100", "lost+found"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

struct Walk {
  std::optional<FolderIdentity> skip;
  SourceListing listing;
};

// Reads one folder's entries; its handle is closed before the caller descends, so deep trees do
// not hold one descriptor per level.
void read_folder(const std::string& folder, bool is_root, Walk& walk, std::vector<std::string>& subfolders) {
  std::vector<TreeEntry>& out = walk.listing.entries;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir.get()) {
    // A folder closed to the user inside a source is passed over and named; the source itself
    // must be readable.
    if (!is_root && (errno == EACCES || errno == EPERM)) {
      if (!closed_system_folder(fs::path(folder).filename().native()))
        walk.listing.unreadable.push_back({folder, explained_os_error_text(errno)});
      return;
    }
    throw file_error("Не удалось прочитать папку", folder, errno);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) throw file_error("Не удалось прочитать папку", folder, errno);
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0) {
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISLNK(st.st_mode) ? DT_LNK
               : S_ISREG(st.st_mode) ? DT_REG
                                     : DT_UNKNOWN;
      }
    }
    bool is_file = type == DT_REG;
    if (type == DT_LNK) {
      struct stat st;
      is_file = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (type == DT_DIR && walk.skip) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && st.st_dev == walk.skip->device && st.st_ino == walk.skip->inode)
        continue;
    }
    if (type == DT_DIR) subfolders.push_back(path);
    out.push_back(TreeEntry{std::move(path), is_file});
  }
}

void list_folder(const std::string& folder, bool is_root, Walk& walk) {
  std::vector<std::string> subfolders;
  read_folder(folder, is_root, walk, subfolders);
  for (const std::string& sub : subfolders) list_folder(sub, false, walk);
}

}  // namespace

bool path_order_less(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = rank(a[i]), y = rank(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

SourceListing list_source_tree(const fs::path& root, std::optional<FolderIdentity> skip) {
  Walk walk{skip, {}};
  list_folder(root.native(), true, walk);
  SourceListing& listing = walk.listing;
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return path_order_less(a.path, b.path); });
  std::sort(
      listing.unreadable.begin(), listing.unreadable.end(),
      [](const UnreadableEntry& a, const UnreadableEntry& b) { return path_order_less(a.path, b.path); });
  return std::move(listing);
}

std::vector<TreeEntry> list_tree(const fs::path& root) { return list_source_tree(root).entries; }

}  // namespace plimber
