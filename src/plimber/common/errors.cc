/*
 * Turns errno values into text for the user. os_error_cause supplies a Russian sentence for known
 * codes, and explained_os_error_text puts it before the system's own text or, for other codes,
 * gives the system text alone.
 */
#include "plimber/common/errors.h"

#include <fmt/core.h>

#include <cerrno>
#include <cstring>

namespace plimber {

std::string os_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

// Callers must handle nullptr, the result for a code not listed here. The texts have no full stop
// because explained_os_error_text adds ". " after them.
const char* os_error_cause(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "Файл или папка не найдены";
    case EACCES:
    case EPERM:
      return "Нет прав доступа";
    case ENOSPC:
      return "На диске нет свободного места";
    case EDQUOT:
      return "Превышена квота на диске";
    case EROFS:
      return "Диск доступен только для чтения";
    case EEXIST:
      return "Файл с таким именем уже есть";
    case ENAMETOOLONG:
      return "Слишком длинное имя файла или пути";
    case ENOTDIR:
      return "Часть пути — не папка";
    case EIO:
      return "Ошибка чтения или записи устройства (диск или карта повреждены или отключены?)";
    default:
      return nullptr;
  }
}

std::string explained_os_error_text(int error_number) {
  const char* cause = os_error_cause(error_number);
  return cause ? fmt::format("{}. {}", cause, os_error_text(error_number)) : os_error_text(error_number);
}

}  // namespace plimber
