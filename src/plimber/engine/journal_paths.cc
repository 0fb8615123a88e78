/*
 * Maps stored journal paths to today's archive folder and tests whether a path lies where it may.
 * JournalPaths works on text alone, through a shared prefix test and a check of each component,
 * while ResolvedFolders resolves the links of the holding folder and remembers the answer.
 */
#include "plimber/engine/journal_paths.h"

#include <algorithm>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"

namespace plimber {

namespace {

// The part of `path` after `folder` + "/", or nothing.
bool below(const std::string& path, const std::string& folder, std::string* rest) {
  if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/')
    return false;
  // The slash stays in rest: "/a/b.jpg" below "/a" leaves "/b.jpg", ready to be appended to a
  // root.
  if (rest) *rest = path.substr(folder.size());
  return true;
}

}  // namespace

JournalPaths::JournalPaths(const std::filesystem::path& root, std::vector<std::string> recorded_roots)
    : root_(path_text(root)), recorded_(std::move(recorded_roots)) {
  for (std::string& r : recorded_)
    while (r.size() > 1 && r.back() == '/') r.pop_back();
  // With "/mnt/a" and "/mnt/a/b" both recorded, "/mnt/a/b/x.jpg" must lose the longer one, or a
  // stray "/b" would remain.
  std::sort(recorded_.begin(), recorded_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string JournalPaths::current(const std::string& stored) const {
  // Today's root goes first: if "/mnt" was recorded and the root is "/mnt/a", "/mnt/a/x.jpg" would
  // otherwise become "/mnt/a/a/x.jpg".
  if (below(stored, root_, nullptr)) return stored;
  std::string rest;
  for (const std::string& recorded : recorded_)
    if (below(stored, recorded, &rest)) return root_ + rest;
  return stored;
}

namespace {

// Every component of `rest` ("/a/b") is a plain name; with `outside_store`, none is ".plimber".
bool plain_components(const std::string& rest, bool outside_store) {
  size_t start = 1;
  // The "<=" lets a trailing slash yield one last empty component, which is refused.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string_view part(rest.data() + start, end - start);
    if (part == ".." || part == "." || part.empty()) return false;
    if (outside_store && part == ".plimber") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool JournalPaths::inside_archive(const std::string& path) const {
  std::string rest;
  return below(path, root_, &rest) && plain_components(rest, true);
}

bool JournalPaths::lies_inside(const std::string& path, const std::string& folder) {
  std::string rest;
  // below() expects a slash right after the folder's text, which "/" already ends with, so the
  // root needs its own case.
  if (folder == "/") return path.size() > 1 && path[0] == '/' && plain_components(path, false);
  return below(path, folder, &rest) && plain_components(rest, false);
}

bool ResolvedFolders::inside(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().native();
  auto known = folders_.find(folder);
  if (known != folders_.end()) return known->second;
  const std::filesystem::path resolved = resolve_path(folder);
  // The equality covers files lying directly in the archive folder.
  const bool result = resolved == root_ || relative_inside(resolved, root_).has_value();
  folders_.emplace(folder, result);
  return result;
}

}  // namespace plimber
