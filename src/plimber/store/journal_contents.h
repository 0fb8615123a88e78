// What the journal says the archive holds, read without writing anything, and the record of
// archive files adopted into the journal by "verify --adopt-untracked".
//
// An archive file is listed by the journal when an `imported_files` row, an `import_session_files`
// row with status "imported" or an `adopted_files` row names it. Paths are the absolute texts the
// journal stored; `archive_roots` gives the archive folders the sessions were written with, so a
// caller can find the files of an archive that has since moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plimber {

struct JournalFile {
  std::string path;         // absolute path text as stored
  int64_t size = 0;         // bytes of what was put in the archive
  std::string sha256;       // of the imported source content
  std::string source_path;  // where it came from; empty for an adopted file
};

struct JournalContents {
  std::vector<JournalFile> files;          // one entry per row, several may name one path
  std::vector<std::string> archive_roots;  // distinct session archive paths, longest first
};

// Reads the journal of `archive` read-only. An archive without a journal file lists nothing and
// gets none. Throws StoreError.
JournalContents read_journal_contents(const std::filesystem::path& archive);

struct AdoptedFile {
  std::string path;
  int64_t size = 0;
  std::string sha256;
  std::string item_fingerprint;  // its item's primary's fingerprint; '' for an item of one file
};

// A file the journal knows under other path texts, found at `path`.
struct MovedFile {
  std::set<std::string> old_paths;
  std::string path;
};

// Records archive files the journal did not know: each gets an `adopted_files` row (so the
// archive check counts it as known) and, when its content is new to the journal or the journal's
// copy of it is gone, the `imported_files` row that makes later imports call it a duplicate.
// Every `imported_files` and imported `import_session_files` row of a moved file is pointed at its
// new path. One transaction. Throws StoreError.
void adopt_archive_files(const std::filesystem::path& archive, const std::vector<AdoptedFile>& files,
                         const std::vector<MovedFile>& moved = {});

namespace store_sql {
class JournalConnection;
}

// The journal side of files the program moves within the archive (a re-sort): every
// `imported_files`, imported `import_session_files` and `adopted_files` row naming the old path
// is pointed at the new one, so the archive check finds nothing missing afterwards. One committed
// write per file on a connection held for the run; nothing is written when the archive has no
// journal. Throws StoreError (a journal of a newer program included).
class JournalMoves {
 public:
  explicit JournalMoves(const std::filesystem::path& archive);
  ~JournalMoves();
  JournalMoves(const JournalMoves&) = delete;
  JournalMoves& operator=(const JournalMoves&) = delete;

  void moved(const std::string& from, const std::string& to);

 private:
  std::unique_ptr<store_sql::JournalConnection> connection_;
  bool has_adopted_ = false;
};

}  // namespace plimber
