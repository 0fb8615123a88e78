// What the archive check found damaged, kept in the journal so that a later import or repair
// brings the content back instead of calling it a duplicate. A mark names an archive path and the
// fingerprint of the content that belongs there; a check that finds the path intact again, or a
// repair that puts the good copy back, clears it. Writers hold the archive's writer lock.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace plimber {

struct DamageMark {
  std::string path;         // absolute archive path as the journal stores it
  std::string fingerprint;  // of the content that belongs there
};

// Marks `damaged` and clears the marks of `intact` paths, in one transaction; nothing is written
// (no table made) when there is nothing to mark and no table. Throws StoreError.
void record_damage_findings(const std::filesystem::path& archive, const std::vector<DamageMark>& damaged,
                            const std::vector<std::string>& intact);

// Archive path -> fingerprint of every mark; read-only, empty without a journal or marks.
std::map<std::string, std::string> read_damage_marks(const std::filesystem::path& archive);

// Clears the mark of one path (its good copy is back). Throws StoreError.
void clear_damage_mark(const std::filesystem::path& archive, const std::string& path);

}  // namespace plimber
