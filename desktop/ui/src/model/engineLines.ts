// The lines the import engine prints while it plans and copies, read with any amount of white
// space where the engine writes one space:
//   Найдено медиа-файлов: 250
//   Сканирование готово: файлов 8, медиа 7, пропущено 1. Проверяю дубликаты...
//   Проверяю дубликаты: 3/7
//   План готов: фото и видео 7, новых 5, дубликатов 2.
//   К импорту: 5 файлов, 13.7 КБ.
//   Прогресс: 3/10 файлов, 30.0%, 3.0 МБ из 10.0 МБ, скорость 1.5 МБ/с, осталось 4 сек.
// The size texts are the engine's own format and are passed on as they are.

const number = (text: string) => Number(text);

const FOUND_MEDIA = /Найдено\s+медиа-файлов:\s*(\d+)/;

export function parseFoundMedia(line: string): number | null {
  const match = FOUND_MEDIA.exec(line);
  return match ? number(match[1]) : null;
}

const SCAN_DONE = /Сканирование\s+готово:\s*файлов\s*(\d+)\s*,\s*медиа\s*(\d+)\s*,\s*пропущено\s*(\d+)/;

export function parseScanDone(line: string): { files: number; media: number; skipped: number } | null {
  const match = SCAN_DONE.exec(line);
  return match && { files: number(match[1]), media: number(match[2]), skipped: number(match[3]) };
}

const DUPLICATE_CHECK = /Проверяю\s+дубликаты:\s*(\d+)\s*\/\s*(\d+)/;

export function parseDuplicateCheck(line: string): { index: number; total: number } | null {
  const match = DUPLICATE_CHECK.exec(line);
  return match && { index: number(match[1]), total: number(match[2]) };
}

const PLAN_READY = /План\s+готов:\s*фото\s+и\s+видео\s*(\d+)\s*,\s*новых\s*(\d+)\s*,\s*дубликатов\s*(\d+)/;

export function parsePlanReady(line: string): { media: number; fresh: number; duplicates: number } | null {
  const match = PLAN_READY.exec(line);
  return match && { media: number(match[1]), fresh: number(match[2]), duplicates: number(match[3]) };
}

// The size text runs to the line's last full stop ("13.7 КБ." gives "13.7 КБ").
const TO_IMPORT = /К\s+импорту:\s*(\d+)\s*файлов\s*,\s*(.+?)\s*\.\s*$/;

export function parseToImport(line: string): { files: number; size: string } | null {
  const match = TO_IMPORT.exec(line);
  return match && { files: number(match[1]), size: match[2] };
}

export interface CopyProgressLine {
  index: number;
  total: number;
  percent: number;
  // "3.0 МБ из 10.0 МБ"
  sizes: string;
  // "1.5 МБ", without "/с"
  speed: string;
  // Up to the first full stop: "4 сек", "меньше минуты", "считаю" (from "считаю...").
  remaining: string;
}

const COPY_PROGRESS =
  /Прогресс:\s*(\d+)\s*\/\s*(\d+)\s*файлов\s*,\s*(\d+(?:\.\d+)?)\s*%\s*,\s*(.+?)\s*,\s*скорость\s+(.+?)\s*\/с\s*,\s*осталось\s+([^.]*)/;

export function parseCopyProgress(line: string): CopyProgressLine | null {
  const match = COPY_PROGRESS.exec(line);
  if (!match) return null;
  return {
    index: number(match[1]),
    total: number(match[2]),
    percent: Number(match[3]),
    sizes: match[4],
    speed: match[5],
    remaining: match[6].trim(),
  };
}
