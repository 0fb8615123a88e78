// Listing of a folder tree in the engine's order: every entry below the root at any depth, hidden
// ones included, sorted by path component by component, each component by byte value. Symbolic
// links to folders are listed but not descended; a link to a file counts as that file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plimber {

struct TreeEntry {
  // root + "/" + relative path; text rather than a path object, which would keep a parsed
  // component list for each of tens of thousands of entries.
  std::string path;
  bool is_file = false;  // a regular file, or a link to one
};

// A file or folder of a source that could not be read, with the reason as the user reads it.
struct UnreadableEntry {
  std::string path;
  std::string reason;  // "Нет прав доступа. Permission denied (os error 13)"
};

// A folder by its device and inode, which no second name of it escapes.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

struct SourceListing {
  std::vector<TreeEntry> entries;
  // Folders below the root that the user may not open, in path order. The folders the system
  // keeps closed on every card and disk (macOS's .Trashes, .Spotlight-V100, .fseventsd and the
  // like, "lost+found") are passed over without a word, as the system's own listings do.
  std::vector<UnreadableEntry> unreadable;
};

// The whole tree is listed before it is returned. A folder below the root that the user may not
// open is listed but not descended, and named in `unreadable`. The folder `skip` (an archive
// inside the source) is neither listed nor descended. Throws Error (file_error) when the root
// cannot be read, or when another folder fails for any other reason.
SourceListing list_source_tree(const std::filesystem::path& root, std::optional<FolderIdentity> skip = {});

// The entries of list_source_tree, nothing skipped.
std::vector<TreeEntry> list_tree(const std::filesystem::path& root);

// The engine's path order: component by component, each by byte value ("a/x" before "a b").
bool path_order_less(std::string_view a, std::string_view b);

}  // namespace plimber
