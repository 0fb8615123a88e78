// Whether an archive's journal is whole: SQLite's PRAGMA quick_check, run before a command trusts
// the journal to change the archive (undo, re-sort, adoption), and reported by the archive check.
// A damaged journal steers such a command wrong (an undo deleting what it should keep), so they
// refuse it before any step on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimber {

// What quick_check finds wrong with the journal of `archive` (its first findings, or SQLite's
// description when the file is no database at all); nothing when it is whole or missing. Opens
// the journal read-only and writes nothing. Throws StoreError when the journal cannot be read
// for another reason (a lock held too long, no permission).
std::optional<std::string> journal_damage(const std::filesystem::path& archive);

// "Журнал импорта повреждён: <store>: <damage>. Ничего не изменено."
std::string damaged_journal_text(const std::filesystem::path& archive, const std::string& damage);

// Before a run that changes the archive on the journal's word: throws StoreError for a journal of
// a newer program ("Журнал создан более новой версией НОЛИКА; обновите программу.") and, with
// damaged_journal_text, for a damaged one. A missing journal passes.
void require_journal_to_write(const std::filesystem::path& archive);

}  // namespace plimber
