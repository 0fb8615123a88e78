// Every status text of the update check, in one table, so that new states stay one entry.
import { errorText } from "../model/errorText";
import { formatSize } from "../model/format";

export const UPDATE_TEXTS = {
  notChecked: () => "Проверка обновлений пока не запускалась.",
  checking: () => "Проверяю, есть ли новая версия...",
  upToDate: () => "Установлена последняя версия.",
  found: (version: string) => `Найдена версия ${version}. Скачиваю обновление...`,
  throughPackageManager: (version: string, notes: string) =>
    `Найдена версия ${version}. НОЛИКА установлена из пакета, поэтому обновления приходят через менеджер пакетов системы.` +
    (notes.trim() ? ` Что нового: ${notes.trim()}` : ""),
  started: (version: string, total: number) =>
    total > 0 ? `Скачиваю обновление ${version}: 0 Б из ${formatSize(total)}.` : `Скачиваю обновление ${version}...`,
  progress: (version: string, done: number, total: number) =>
    total > 0
      ? `Скачиваю обновление ${version}: ${formatSize(done)} из ${formatSize(total)}.`
      : `Скачиваю обновление ${version}: ${formatSize(done)}.`,
  installed: () => "Обновление установлено. Перезапускаю НОЛИКА...",
  failed: (error: unknown) => withCheckFailedPrefix(errorText(error)),
} as const;

// The shell's own check failures already begin with the prefix; it is said once.
function withCheckFailedPrefix(text: string): string {
  const prefix = "Не удалось проверить обновления: ";
  return text.startsWith(prefix) ? text : prefix + text;
}
