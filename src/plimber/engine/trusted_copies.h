// The duplicate check's trust in the journal: a content the journal knows counts as in the
// archive only while its recorded copy is there with the recorded size and the archive check
// has not marked it damaged (damage_marks.h). Otherwise an import or a repair brings it back.
// Paths stored under an archive folder that has since moved are read below today's folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "plimber/engine/journal_paths.h"

namespace plimber {

class ImportStore;

enum class CopyState {
  unknown,  // no journal row
  trusted,  // the copy is in place with its size
  missing,  // gone (or something other than a file in its place)
  damaged,  // in place, but of another size or marked changed by the archive check
};

struct CopyTrust {
  CopyState state = CopyState::unknown;
  std::string path;  // today's path of the recorded copy (empty when unknown)
};

class TrustedCopies {
 public:
  // Reads the session archive folders and the damage marks once. Throws StoreError.
  TrustedCopies(ImportStore& store, const std::filesystem::path& archive_root);

  CopyTrust check(const std::string& fingerprint);

 private:
  ImportStore& store_;
  JournalPaths paths_;
  std::map<std::string, std::string> marks_;  // path -> fingerprint
};

}  // namespace plimber
