/*
 * Builds the history line by appending to one string, with keys written in code order, so moving a
 * statement changes the output. Escaping and the repair of invalid bytes are left to the JSON text
 * helpers.
 */
#include "plimber/cli/history_json.h"

#include "plimber/cli/json_text.h"

namespace plimber {

std::string history_json(const std::vector<ImportSession>& sessions, const std::map<int64_t, int64_t>& backup_gaps) {
  std::string out = "[";
  for (size_t i = 0; i < sessions.size(); ++i) {
    const ImportSession& s = sessions[i];
    if (i) out += ", ";
    out += '{';
    // The true marks the first key, so no separator follows the brace; the one between objects is
    // added above.
    append_json_number(out, "id", s.id, true);
    append_json_key(out, "started_at");
    append_json_string(out, s.started_at);
    append_json_key(out, "finished_at");
    append_json_string(out, s.finished_at);
    append_json_key(out, "source_type");
    append_json_string(out, s.source_type);
    append_json_key(out, "source_path");
    append_json_string(out, s.source_path);
    append_json_key(out, "archive_path");
    append_json_string(out, s.archive_path);
    append_json_key(out, "status");
    append_json_string(out, s.status);
    append_json_number(out, "media_found", s.media_found);
    append_json_number(out, "new_files", s.new_files);
    append_json_number(out, "duplicates", s.duplicates);
    append_json_number(out, "imported", s.imported);
    append_json_key(out, "error_text");
    append_json_string(out, s.error_text);
    // Presence in the map decides, not the number: a session recorded with a gap of 0 still gets
    // "backup_missing": 0.
    if (auto gap = backup_gaps.find(s.id); gap != backup_gaps.end()) append_json_number(out, "backup_missing", gap->second);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace plimber
