// The receipt of one import: which files of its source may be deleted now. A file is safe only
// when its content is in the archive under a journal row and the archive copy, re-read from the
// disk past the page cache (disk_hash.h), matches the journal's SHA-256; when the import wrote
// backups, each backup's copy is checked the same way. Every other file is not safe, with a
// Russian reason. A device session is read against what the device listed (source_listings.h);
// a folder session against its own rows. The receipt is kept in ".plimber/receipts/<id>.json".
// Copies are re-read on every core; nothing in the archive or its journal changes (the caller
// writes the kept file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plimber/common/summary.h"

namespace plimber {

struct ReceiptFile {
  std::string source_path;   // the device's path, or the source file's
  int64_t size = 0;
  std::string archive_path;  // the checked archive copy (safe files)
  std::string reason;        // why it is not safe; empty when safe
};

struct Receipt {
  int64_t session = 0;
  std::string source_type, source_path, started_at;
  std::vector<std::string> backups;  // checked too
  std::vector<ReceiptFile> safe, not_safe;
};

// Throws Error for an unknown session ("Импорт №N не найден в журнале архива.") or a missing
// archive.
Receipt make_receipt(const std::filesystem::path& archive, int64_t session, const ProgressCallback& progress = {});

// ".plimber/receipts/<id>.json" below the archive folder.
std::filesystem::path receipt_file(const std::filesystem::path& archive_root, int64_t session);

}  // namespace plimber
