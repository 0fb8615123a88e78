import { describe, expect, it } from "vitest";

import { EMPTY_COUNTS, readCountsLine, summaryCard, type RunCounts } from "./runSummary";

const read = (lines: string[]): RunCounts => lines.map((line) => line.trim()).reduce(readCountsLine, EMPTY_COUNTS);

const block = (counts: Record<string, number>) => [
  "Сорвена summary",
  ...Object.entries(counts).map(([key, value]) => `  ${key}: ${value}`),
];

describe("the summary card", () => {
  it.each([
    [
      "new files beside duplicates",
      block({ total_seen: 21, media_found: 19, ignored: 2, new_files: 11, duplicates: 8, imported: 11 }),
      true,
      { tone: "done", title: "Импорт завершён", figures: "добавлено 11 · уже были в архиве 8 · пропущено 2 · ошибок 0", undated: null },
    ],
    [
      "everything already there",
      block({ total_seen: 59, media_found: 59, ignored: 0, new_files: 0, duplicates: 59, imported: 0 }),
      true,
      {
        tone: "nothing-new",
        title: "Новых файлов нет: все 59 уже в архиве",
        figures: "добавлено 0 · уже были в архиве 59 · пропущено 0 · ошибок 0",
        undated: null,
      },
    ],
    [
      "one file already there",
      block({ media_found: 1, new_files: 0, duplicates: 1, imported: 0 }),
      true,
      { tone: "nothing-new", title: "Новых файлов нет: единственный файл уже в архиве" },
    ],
    [
      "a folder without media",
      block({ total_seen: 3, media_found: 0, ignored: 3, new_files: 0, duplicates: 0, imported: 0 }),
      true,
      { tone: "empty", title: "В папке нет фото и видео", figures: "пропущено 3 файла: это не фото и не видео" },
    ],
    [
      "an empty folder",
      block({ total_seen: 0, media_found: 0, ignored: 0, new_files: 0, duplicates: 0, imported: 0 }),
      true,
      { tone: "empty", title: "В папке нет фото и видео", figures: null },
    ],
    [
      "unreadable files and files without a capture date",
      [
        ...block({ media_found: 5, ignored: 0, new_files: 5, duplicates: 0, imported: 3, failed: 2 }),
        "Files",
        "  [new] photo 2024-08-20 12:00:00 (filesystem_mtime) a.jpg -> /a/2024/Август/2024-08-20/a.jpg",
        "  [new] photo 2024-05-01 13:45:10 (exif_datetime_original) b.jpg -> /a/2024/Май/2024-05-01/b.jpg",
        "  [duplicate] video 2021-01-01 00:00:00 (filesystem_mtime) c.mp4 -> /a/2021/Январь/2021-01-01/c.mp4",
      ],
      true,
      {
        tone: "done",
        figures: "добавлено 3 · уже были в архиве 0 · пропущено 0 · ошибок 2",
        undated: "Без даты съёмки: 1 (разложены по дате изменения файла)",
      },
    ],
    [
      "an undated count stated by the backend",
      [
        "  [new] photo 2024-08-20 12:00:00 (filesystem_mtime) a.jpg -> /a/a.jpg",
        ...block({ media_found: 40, new_files: 40, imported: 40, no_capture_date: 12 }),
      ],
      true,
      { undated: "Без даты съёмки: 12 (разложены по дате изменения файла)" },
    ],
    [
      "the summary block's own undated line, before the items list",
      [
        ...block({ media_found: 30000, new_files: 30000, imported: 30000 }),
        "Без даты съёмки: 12 (разложены по дате изменения файла)",
        "Files",
        "  [new] photo 2024-08-20 12:00:00 (filesystem_mtime) a.jpg -> /a/a.jpg",
      ],
      true,
      { undated: "Без даты съёмки: 12 (разложены по дате изменения файла)" },
    ],
    [
      "a phone download with failed files",
      ["DONE: media=4 downloaded=2 skipped_existing=0 skipped_imported=0 failed=2 bytes=10", ...block({ media_found: 2, new_files: 2, imported: 2 })],
      false,
      { tone: "done", figures: "добавлено 2 · уже были в архиве 0 · пропущено 0 · ошибок 2" },
    ],
    [
      "a phone with nothing on it",
      block({ media_found: 0, new_files: 0, imported: 0 }),
      false,
      { tone: "empty", title: "На телефоне нет новых фото и видео" },
    ],
  ])("%s", (_name, lines, folder, expected) => {
    expect(summaryCard(read(lines), folder)).toMatchObject(expected);
  });

  it("ignores item lines and summary keys it does not know", () => {
    expect(read(["  photos: 3", "Копирую: a.jpg -> /a", "imported: много"])).toEqual(EMPTY_COUNTS);
  });
});
