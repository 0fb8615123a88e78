// Every status text of the update check, in one table, so that new states stay one entry.
import { errorText } from "../model/errorText";
import { readableText } from "../model/runFailure";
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
} as const;

const FAILED_PREFIX = "Не удалось проверить обновления: ";

// A failure as one Russian sentence (the shell's own failures already begin with the prefix; it
// is said once), and the library's own text, in English, as the folded detail.
export function updateFailure(error: unknown): { text: string; detail: string } {
  const raw = errorText(error).trim();
  const reason = raw.startsWith(FAILED_PREFIX) ? raw.slice(FAILED_PREFIX.length) : raw;
  const { text, detail } = readableText(reason, "нет связи с сервером обновлений. Проверьте подключение к интернету.");
  return { text: FAILED_PREFIX + text, detail };
}
