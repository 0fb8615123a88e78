// The archive check's findings kept in the journal (damage_marks.h): every changed file is marked
// with the content that belongs there, every file found intact loses its mark. The writer lock is
// taken for this short write alone (the check itself only reads); a write-protected archive, or
// one whose writer does not let go in time, is reported without recording.
#pragma once

#include <filesystem>
#include <string>

#include "plimber/engine/archive_verify.h"

namespace plimber {

// What became of the findings, for a progress line.
enum class MarksRecorded { recorded, nothing_to_record, read_only, busy };

// `archive` resolved. Throws StoreError when the journal cannot be written.
MarksRecorded record_verify_findings(const std::filesystem::path& archive, const VerifyReport& report);

// The Russian line for a result other than recorded or nothing_to_record; empty for those.
std::string marks_recorded_line(MarksRecorded result);

}  // namespace plimber
