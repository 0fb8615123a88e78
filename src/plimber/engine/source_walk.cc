#include "plimber/engine/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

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

// Reads one folder's entries; its handle is closed before the caller descends, so deep trees do
// not hold one descriptor per level.
void read_folder(const std::string& folder, bool is_root, std::vector<TreeEntry>& out,
                 std::vector<std::string>& subfolders) {
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir.get()) {
    // Folders closed to the user inside a source are passed over, as the system's own listings
    // do: a memory card's root on macOS holds .Trashes, .Spotlight-V100 and .fseventsd, which only
    // the system may open. The source itself must be readable.
    if (!is_root && (errno == EACCES || errno == EPERM)) return;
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
    if (type == DT_DIR) subfolders.push_back(path);
    out.push_back(TreeEntry{std::move(path), is_file});
  }
}

void list_folder(const std::string& folder, bool is_root, std::vector<TreeEntry>& out) {
  std::vector<std::string> subfolders;
  read_folder(folder, is_root, out, subfolders);
  for (const std::string& sub : subfolders) list_folder(sub, false, out);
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

std::vector<TreeEntry> list_tree(const fs::path& root) {
  std::vector<TreeEntry> entries;
  list_folder(root.native(), true, entries);
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return path_order_less(a.path, b.path); });
  return entries;
}

}  // namespace plimber
