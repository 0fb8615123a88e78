// The writer lock as the sub-commands take it: one activity text per command that changes an
// archive, and the lock of an archive that must already exist.
#pragma once

#include <string>
#include <string_view>

#include "plimber/store/archive_lock.h"

namespace plimber {

// What each writing sub-command tells a second writer it is doing (masculine, as the busy text
// agrees with it).
namespace activity {
inline constexpr std::string_view import = "импорт";
inline constexpr std::string_view resort = "перенос файлов по датам съёмки";
inline constexpr std::string_view reset_journal = "сброс журнала импорта";
inline constexpr std::string_view clear_staging = "сброс временных папок";
inline constexpr std::string_view undo = "откат импорта";
inline constexpr std::string_view adopt = "учёт файлов, которых нет в журнале";
// history-json making the store of an archive that has none.
inline constexpr std::string_view first_history = "первый просмотр истории импорта";
}  // namespace activity

// The lock of an existing archive folder: Error "Папка архива не найдена: …" (and nothing made)
// when it is missing.
ArchiveWriterLock lock_existing_archive(const std::string& archive, std::string_view activity);

}  // namespace plimber
