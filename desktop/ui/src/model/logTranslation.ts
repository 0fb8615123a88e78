// How a backend line reads in the import log: known lines in plainer Russian, the helpers'
// byte-by-byte lines left out, everything else as it is. First matching row wins.
import { parseDeviceError, parseDeviceFileLine } from "./deviceLines";
import { parseDuplicateCheck, parsePlanReady, parseToImport } from "./engineLines";
import { lastPathPart } from "./paths";
import { countOf, FILES } from "./plural";

// The counters of the backend's summary block.
export const SUMMARY_LABELS: Readonly<Record<string, string>> = {
  imported: "Добавлено в архив",
  duplicates: "Уже было в архиве",
  new_files: "Новых файлов",
  ignored: "Пропущено",
  media_found: "Найдено фото и видео",
  total_seen: "Проверено файлов",
  photos: "Фото",
  videos: "Видео",
};

const SUMMARY_LINE = /^([a-z_]+):\s*(.+)$/;
const SUMMARY_TITLES = new Set(["Сорвена summary", "НОЛИКА summary"]);
// Byte-by-byte progress, and the technical lines of a failure report (its exit code, command
// line and library text), which the failure's notice folds under «Подробности».
const NOT_LOGGED = ["FILE_PROGRESS:", "PLAN:", "STARTED:", "Код:", "Команда:", "Технические детали:"];

// The items list after the summary: the backend prints it in its own plain words.
const ITEM_LINE = /^\[(new|duplicate)\]\s+(photo|video)\s+(\S+\s+\S+)\s+\(([^)]*)\)\s+(.+)$/;
const MORE_ITEMS = /^\.\.\.\s*(\d+)\s+more$/;
const ITEM_STATUS: Readonly<Record<string, string>> = { new: "Новый", duplicate: "Уже в архиве" };
const ITEM_KIND: Readonly<Record<string, string>> = { photo: "фото", video: "видео" };
// Where a capture date was read from; a label not listed here is shown as it is.
const DATE_SOURCES: Readonly<Record<string, string>> = {
  exif_datetime_original: "дата съёмки из EXIF",
  exif_create_date: "дата создания из EXIF",
  xmp_datetime_original: "дата съёмки из XMP",
  quicktime_creationdate: "дата съёмки видео",
  quicktime_mvhd: "дата записи видео",
  xmp_create_date: "дата съёмки из XMP",
  photoshop_date_created: "дата съёмки из XMP",
  xmp_sidecar: "дата из файла XMP",
  takeout_json: "дата из Google Takeout",
  file_name: "дата из имени файла",
  filesystem_mtime: "дата изменения файла",
  sips_creation: "дата съёмки по sips",
  kMDItemEXIFDateTimeOriginal: "дата съёмки из EXIF",
  kMDItemContentCreationDate: "дата создания",
  kMDItemFSCreationDate: "дата создания файла",
};

function translateItem(line: string): string | null {
  if (line === "Files") return "Файлы:";
  const more = MORE_ITEMS.exec(line);
  if (more) return `…и ещё ${more[1]}`;
  const item = ITEM_LINE.exec(line);
  if (!item) return null;
  const [, status, kind, when, source, rest] = item;
  const sourceText = Object.hasOwn(DATE_SOURCES, source) ? DATE_SOURCES[source] : source;
  return `${ITEM_STATUS[status]}: ${ITEM_KIND[kind]} ${when} (${sourceText}) ${rest}`;
}

const DEVICE_FILE_TEXTS = [
  ["DOWNLOADED:", "Скачан: "],
  ["SKIPPED_EXISTING:", "Уже во временной: "],
  ["SKIPPED_IMPORTED:", "Уже импортировано раньше: "],
  ["RETRY_INCOMPLETE:", "Докачиваю заново: "],
] as const;

// The log entry for a trimmed, non-empty line, or null when the line is not logged.
export function translateLine(line: string): string | null {
  if (NOT_LOGGED.some((prefix) => line.startsWith(prefix))) return null;

  const summary = SUMMARY_LINE.exec(line);
  if (summary && Object.hasOwn(SUMMARY_LABELS, summary[1])) return `${SUMMARY_LABELS[summary[1]]}: ${summary[2].trim()}`;
  if (SUMMARY_TITLES.has(line)) return "Итог импорта";
  if (line.startsWith("SCANNING:")) return line.replace("SCANNING:", "Проверяю папку:").trim();

  const checked = parseDuplicateCheck(line);
  if (checked) return `Сверяю с архивом: ${checked.index}/${checked.total}`;
  if (line.startsWith("Пропускаю дубликат:")) {
    return `Уже есть в архиве: ${lastPathPart(line.slice("Пропускаю дубликат:".length).trim())}`;
  }
  const planned = parsePlanReady(line);
  if (planned) return `Готово к добавлению: новых ${planned.fresh}, уже есть ${planned.duplicates}`;
  const toImport = parseToImport(line);
  if (toImport) return `Добавляю в архив: ${countOf(toImport.files, FILES)}, ${toImport.size}`;

  if (line.startsWith("DEVICE:")) return line.replace("DEVICE:", "Устройство:").trim();
  const error = parseDeviceError(line);
  if (error) return `Не удалось скачать: ${error.name}. ${error.message}`;
  for (const [prefix, text] of DEVICE_FILE_TEXTS) {
    const file = parseDeviceFileLine(line, prefix);
    if (file) return text + file.name;
  }
  if (line.startsWith("DONE:")) return "Скачивание с устройства завершено.";
  return translateItem(line) ?? line;
}
