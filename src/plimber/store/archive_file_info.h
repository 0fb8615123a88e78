// What the journal says about one archive file: where it came from, when it was taken and how that
// date was found, for the viewer's "how sure a date is". Read-only: never writes, never waits for
// an import (a journal held by a writer on a file system without WAL is an error at once), creates
// nothing, and an archive without a journal knows no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

struct ArchiveFileInfo {
  std::string archive_path;                 // as the journal holds it
  std::optional<std::string> capture_time;  // "2019-05-12 00:00:00"; none for an adopted file
  std::optional<std::string> date_source;   // "exif_datetime_original", "file_name", ...
  int64_t size = 0;
  std::optional<int64_t> session_id;
  std::optional<std::string> source_path;
  std::optional<std::string> imported_at;  // the journal's UTC time text, "2026-12-19 12:30:00"
};

// The file at `path` (absolute) in `archive`. The journal keeps the paths the archive had when
// each file was imported: a file of an archive that has since moved is found by its place below
// the archive. Nothing when the journal does not know the file. Throws StoreError.
std::optional<ArchiveFileInfo> read_archive_file_info(const std::filesystem::path& archive,
                                                      const std::filesystem::path& path);

}  // namespace plimber
