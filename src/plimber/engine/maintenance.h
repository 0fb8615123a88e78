// Archive maintenance: re-sorting an archive by capture date and clearing its import journal.
// Each runs to completion on the calling thread; failures are plimber::Error with Russian text.
#pragma once

#include <filesystem>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"

namespace plimber {

// Moves every photo and video of the archive (".plimber" skipped) to its place by capture date,
// with collision naming, and points the journal's rows of each moved file at its new place
// (journal_contents.h), so no imported or adopted file looks missing afterwards. A file with no
// date of its own (only its modification time) stays, and so does one whose only date is its name
// when the journal says a sidecar dated it at its import. A damaged journal is refused before
// anything moves (journal_soundness.h). Reports nothing. `imported` counts moves; new_files and
// duplicates are 0. The caller holds the archive's writer lock.
ImportSummary resort_archive(const Host& host, const std::filesystem::path& archive);

// Deletes ".plimber/imports.sqlite3" if present; returns its path either way. A missing archive
// folder is an Error. The caller holds the archive's writer lock.
std::filesystem::path reset_import_journal(const std::filesystem::path& archive);

}  // namespace plimber
