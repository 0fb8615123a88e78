// check_source_folder: whether a folder can be imported, asked by the page before it starts an
// import. It only looks (stat, opendir), so it answers on the main thread. Safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace sorvena {

// Nothing when `source` can be imported into `archive`, else one Russian sentence naming it:
// "Не выбрана папка источника.", "Укажите полный путь к папке, от корня «/»: …",
// "Папка не найдена: …", "Это не папка: …", "Нет доступа к папке: …", "Не удалось открыть
// папку: … (<system error>)", "Папка источника находится внутри архива: …" (the archive itself
// or a folder in it, by canonical path or by device and inode of the archive folder, so a bind
// mount or a link of it counts too). `archive` may be empty or not made yet: nothing to compare.
std::optional<std::string> check_source_folder(const std::string& source, const std::string& archive);

}  // namespace sorvena
