/*
 * Decides whether a content's recorded copy still stands for it in the archive. Session folders
 * and damage marks are read once, at construction; check() then looks up the journal row and the
 * file on disk at each call, so marks written later are not seen.
 */
#include "plimber/engine/trusted_copies.h"

#include <sys/stat.h>

#include <vector>

#include "plimber/common/paths.h"
#include "plimber/store/damage_marks.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace {

std::vector<std::string> session_roots(ImportStore& store) {
  std::vector<std::string> roots;
  for (const ImportSession& session : store.list_sessions(-1)) roots.push_back(session.archive_path);
  return roots;
}

}  // namespace

TrustedCopies::TrustedCopies(ImportStore& store, const std::filesystem::path& archive_root)
    : store_(store), paths_(archive_root, session_roots(store)), marks_(read_damage_marks(archive_root)) {}

CopyTrust TrustedCopies::check(const std::string& fingerprint) {
  const std::optional<RecordedCopy> recorded = store_.recorded_copy(fingerprint);
  if (!recorded) return {};
  CopyTrust trust{CopyState::missing, paths_.current(recorded->dest_path)};
  // A path outside the archive is reported missing without looking at the disk.
  if (!paths_.inside_archive(trust.path)) return trust;
  struct stat st;
  // lstat does not follow links, so a link in the copy's place counts as missing.
  if (::lstat(trust.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return trust;
  const auto mark = marks_.find(trust.path);
  // A mark made for another content at this path does not count.
  const bool marked = mark != marks_.end() && mark->second == fingerprint;
  // A file of another size at the journal's place is a damaged copy (cut short, overwritten).
  trust.state = marked || st.st_size != recorded->size ? CopyState::damaged : CopyState::trusted;
  return trust;
}

}  // namespace plimber
