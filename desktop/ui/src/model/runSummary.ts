// The end-of-run figures, read from the backend's summary block ("  imported: 7", …) and its
// items list, and the texts of the summary card that replaces the progress after a run.
import { countOf, FILES } from "./plural";

export interface RunCounts {
  mediaFound: number;
  ignored: number;
  newFiles: number;
  duplicates: number;
  imported: number;
  failed: number;
  // Files placed by their modification time, having no capture date of their own.
  undated: number;
  // The summary block has been seen.
  summarised: boolean;
  // The backend stated the undated count: the items list (which may be cut short) counts no more.
  undatedStated: boolean;
}

export const EMPTY_COUNTS: RunCounts = {
  mediaFound: 0,
  ignored: 0,
  newFiles: 0,
  duplicates: 0,
  imported: 0,
  failed: 0,
  undated: 0,
  summarised: false,
  undatedStated: false,
};

const SUMMARY_KEYS: Readonly<Record<string, keyof RunCounts>> = {
  media_found: "mediaFound",
  ignored: "ignored",
  new_files: "newFiles",
  duplicates: "duplicates",
  imported: "imported",
  failed: "failed",
  errors: "failed",
  unreadable: "failed",
  no_capture_date: "undated",
  dated_by_mtime: "undated",
};
const SUMMARY_LINE = /^([a-z_]+):\s*(\d+)\s*$/;
// A file placed by this run by its modification time (a duplicate was placed by an earlier one).
const UNDATED_ITEM = /^\[new\]\s+(?:photo|video)\s+\S+\s+\S+\s+\(filesystem_mtime\)\s/;
const DEVICE_DONE_FAILED = /^DONE:.*\bfailed=(\d+)\b/;
// The summary block's own count of them, in its words.
const UNDATED_LINE = /^Без даты съёмки:\s*(\d+)/;

// The counts with one more trimmed line of the run taken in.
export function readCountsLine(counts: RunCounts, line: string): RunCounts {
  const summary = SUMMARY_LINE.exec(line);
  if (summary && Object.hasOwn(SUMMARY_KEYS, summary[1])) {
    const key = SUMMARY_KEYS[summary[1]];
    const value = Number(summary[2]);
    const stated = key === "undated" ? { undatedStated: true } : {};
    return { ...counts, ...stated, [key]: key === "failed" ? Math.max(counts.failed, value) : value, summarised: true };
  }
  const undated = UNDATED_LINE.exec(line);
  if (undated) return { ...counts, undated: Number(undated[1]), undatedStated: true };
  if (UNDATED_ITEM.test(line)) return counts.undatedStated ? counts : { ...counts, undated: counts.undated + 1 };
  const done = DEVICE_DONE_FAILED.exec(line);
  if (done) return { ...counts, failed: Math.max(counts.failed, Number(done[1])) };
  return counts;
}

export interface SummaryCard {
  tone: "done" | "nothing-new" | "empty";
  title: string;
  // "добавлено 11 · уже были в архиве 8 · пропущено 2 · ошибок 0", or null for an empty source.
  figures: string | null;
  // "Без даты съёмки: 12 (разложены по дате изменения файла)" when there were such files.
  undated: string | null;
}

export function summaryCard(counts: RunCounts, folderSource: boolean): SummaryCard {
  const figures = [
    `добавлено ${counts.imported}`,
    `уже были в архиве ${counts.duplicates}`,
    `пропущено ${counts.ignored}`,
    `ошибок ${counts.failed}`,
  ].join(" · ");
  const undated =
    counts.undated > 0 ? `Без даты съёмки: ${counts.undated} (разложены по дате изменения файла)` : null;
  if (counts.summarised && counts.mediaFound === 0) {
    return {
      tone: "empty",
      title: folderSource ? "В папке нет фото и видео" : "На телефоне нет новых фото и видео",
      figures: counts.ignored > 0 ? `пропущено ${countOf(counts.ignored, FILES)}: это не фото и не видео` : null,
      undated: null,
    };
  }
  if (counts.summarised && counts.imported === 0 && counts.newFiles === 0 && counts.duplicates > 0 && counts.failed === 0) {
    const all = counts.duplicates === 1 ? "единственный файл уже в архиве" : `все ${counts.duplicates} уже в архиве`;
    return { tone: "nothing-new", title: `Новых файлов нет: ${all}`, figures, undated };
  }
  return { tone: "done", title: "Импорт завершён", figures, undated };
}
