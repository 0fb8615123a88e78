// The journal stores absolute paths of archive files, written under the archive folder as it was
// named at import time. A journal may also have been crafted or damaged: every stored path is
// checked, as text and without following links, before it is used (inside_archive, lies_inside),
// and a row that fails is reported with kOutsideArchiveText and skipped. An archive that has since moved (a
// new disk, a renamed folder) is still the same archive: a stored path below any archive folder the sessions
// were written with is read as the same relative path below the archive folder of today.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace plimber {

// What the user reads about a journal row that points where it must not.
inline constexpr const char* kOutsideArchiveText = "запись журнала указывает за пределы архива";

class JournalPaths {
 public:
  // `root`: today's archive folder, resolved. `recorded_roots`: the session archive paths.
  JournalPaths(const std::filesystem::path& root, std::vector<std::string> recorded_roots);

  // Where a stored path is today; a path below none of the roots is returned unchanged.
  std::string current(const std::string& stored) const;

  // True when the path lies strictly inside today's archive folder and not inside its
  // ".plimber" folder.
  bool inside_archive(const std::string& path) const;

  const std::string& root_text() const { return root_; }

  // True when `path` lies strictly inside `folder` (both absolute texts, `folder` without a
  // trailing "/"), with no "..", "." or empty component below it. Nothing is resolved.
  static bool lies_inside(const std::string& path, const std::string& folder);

 private:
  std::string root_;
  std::vector<std::string> recorded_;  // longest first
};

// Whether the folder holding an archive path, links resolved, is the archive folder or lies inside
// it: a link planted inside the archive never leads a reader or a writer elsewhere. Each folder is
// resolved once. One thread at a time.
class ResolvedFolders {
 public:
  explicit ResolvedFolders(std::filesystem::path root) : root_(std::move(root)) {}
  bool inside(const std::string& path);

 private:
  std::filesystem::path root_;
  std::unordered_map<std::string, bool> folders_;
};

}  // namespace plimber
