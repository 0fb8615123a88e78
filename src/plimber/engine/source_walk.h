// Listing of a folder tree in the engine's order: every entry below the root at any depth, hidden
// ones included, sorted by path component by component, each component by byte value. Symbolic
// links to folders are listed but not descended; a link to a file counts as that file.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace plimber {

struct TreeEntry {
  // root + "/" + relative path; text rather than a path object, which would keep a parsed
  // component list for each of tens of thousands of entries.
  std::string path;
  bool is_file = false;  // a regular file, or a link to one
};

// The whole tree is listed before it is returned. A folder below the root that the user may not
// open is listed but not descended. Throws Error (file_error) when the root cannot be read, or
// when another folder fails for any other reason.
std::vector<TreeEntry> list_tree(const std::filesystem::path& root);

// The engine's path order: component by component, each by byte value ("a/x" before "a b").
bool path_order_less(std::string_view a, std::string_view b);

}  // namespace plimber
