import { describe, expect, it } from "vitest";

import { importReducer, initialImportState } from "../import/importState";
import { interpretLine } from "./lineInterpretation";
import { initialProgress, type ProgressModel } from "./progress";
import firstImport from "./fixtures/folder-import.log?raw";
import secondImport from "./fixtures/folder-import-again.log?raw";

const T0 = 1_700_000_000_000;

// Feeds lines in order through the import screen's own reducer, and gives what they left.
function feed(lines: string[], now = T0) {
  const state = importReducer(initialImportState(T0), { type: "lines", lines, now });
  const { progress, status, activeStagingPath: stagingPath, stagingRequests: stagingReloads, log } = state;
  return { progress, status, stagingPath, stagingReloads, log };
}

type Expect = { status?: string; progress?: Partial<ProgressModel>; log: string | null };

// Each row: the lines before (context), the line, and what it means. Lines of the engine are
// copied from capture-backend-lines' output (fixtures/); device lines follow the helpers'
// grammar.
const ROWS: [string, string[], string, Expect][] = [
  // The engine, folder import.
  ["scan start", [], "Сканирую папку: /home/семья/Фото", {
    status: "Сканирую файлы для архива",
    progress: { filesLabel: "0/0", sizeLabel: "считаю...", speedLabel: "-", etaLabel: "-" },
    log: "Сканирую папку: /home/семья/Фото",
  }],
  ["media found", [], "Найдено медиа-файлов: 250", {
    status: "Сканирую файлы для архива: найдено 250",
    progress: { filesLabel: "найдено 250", sizeLabel: "считаю..." },
    log: "Найдено медиа-файлов: 250",
  }],
  ["scan done", [], "Сканирование готово: файлов 8, медиа 7, пропущено 1. Проверяю дубликаты...", {
    status: "Нашёл фото и видео: 7, пропущено 1",
    progress: { filesLabel: "0/7", sizeLabel: "сверяю с архивом...", etaLabel: "проверка", percent: 0 },
    log: "Сканирование готово: файлов 8, медиа 7, пропущено 1. Проверяю дубликаты...",
  }],
  ["scan done, nothing skipped", [], "Сканирование готово: файлов 7, медиа 7, пропущено 0. Проверяю дубликаты...", {
    status: "Нашёл фото и видео: 7",
    log: "Сканирование готово: файлов 7, медиа 7, пропущено 0. Проверяю дубликаты...",
  }],
  ["duplicate check", [], "Проверяю дубликаты: 3/12", {
    status: "Сверяю с архивом: 3/12",
    progress: { filesLabel: "3/12", sizeLabel: "считаю объём...", etaLabel: "сверка", percent: 25 },
    log: "Сверяю с архивом: 3/12",
  }],
  ["duplicate check of nothing", [], "Проверяю дубликаты: 0/0", { progress: { percent: 0 }, log: "Сверяю с архивом: 0/0" }],
  ["plan, all new", [], "План готов: фото и видео 7, новых 7, дубликатов 0.", {
    status: "Готово к добавлению: новых 7, уже есть 0",
    progress: { filesLabel: "7 новых", sizeLabel: "считаю объём...", etaLabel: "готово", percent: 0 },
    log: "Готово к добавлению: новых 7, уже есть 0",
  }],
  ["plan, all known", [], "План готов: фото и видео 7, новых 0, дубликатов 7.", {
    status: "Готово к добавлению: новых 0, уже есть 7",
    progress: { filesLabel: "0 новых", etaLabel: "7 уже есть", percent: 100 },
    log: "Готово к добавлению: новых 0, уже есть 7",
  }],
  ["to import", [], "К импорту: 7 файлов, 13.7 КБ.", {
    status: "Добавляю новые файлы в архив",
    progress: { filesLabel: "0/7", sizeLabel: "0 Б из 13.7 КБ", speedLabel: "-", etaLabel: "считаю...", percent: 0 },
    log: "Добавляю в архив: 7 файлов, 13.7 КБ",
  }],
  ["to import, nothing", [], "К импорту: 0 файлов, 0 Б.", { progress: { sizeLabel: "0 Б из 0 Б" }, log: "Добавляю в архив: 0 файлов, 0 Б" }],
  ["copy", [], "Копирую: clip.mp4 -> /home/семья/Архив/2024/Август/2024-08-20", {
    status: "Добавляю новые файлы в архив",
    progress: {},
    log: "Копирую: clip.mp4 -> /home/семья/Архив/2024/Август/2024-08-20",
  }],
  ["move", [], "Перемещаю: clip.mp4 -> /home/семья/Архив/2024/Август/2024-08-20", { status: "Добавляю новые файлы в архив", log: "Перемещаю: clip.mp4 -> /home/семья/Архив/2024/Август/2024-08-20" }],
  ["captured progress", [], "Прогресс: 5/7 файлов, 86.0%, 11.8 КБ из 13.7 КБ, скорость 184.4 КБ/с, осталось меньше минуты.", {
    status: "Добавляю новые файлы в архив",
    progress: { filesLabel: "5/7", sizeLabel: "11.8 КБ из 13.7 КБ", speedLabel: "184.4 КБ", etaLabel: "меньше минуты", percent: 86 },
    log: "Прогресс: 5/7 файлов, 86.0%, 11.8 КБ из 13.7 КБ, скорость 184.4 КБ/с, осталось меньше минуты.",
  }],
  ["the Part's progress line", [], "Прогресс: 3/10 файлов, 30.0%, 3.0 МБ из 10.0 МБ, скорость 1.5 МБ/с, осталось 4 сек.", {
    progress: { filesLabel: "3/10", sizeLabel: "3.0 МБ из 10.0 МБ", speedLabel: "1.5 МБ", etaLabel: "4 сек", percent: 30 },
    log: "Прогресс: 3/10 файлов, 30.0%, 3.0 МБ из 10.0 МБ, скорость 1.5 МБ/с, осталось 4 сек.",
  }],
  ["progress with loose spacing", [], "Прогресс:  3 / 10  файлов ,  30.5 % ,  3.0 МБ из 10.0 МБ ,  скорость  1.5 МБ/с ,  осталось  считаю...", {
    progress: { filesLabel: "3/10", sizeLabel: "3.0 МБ из 10.0 МБ", speedLabel: "1.5 МБ", etaLabel: "считаю", percent: 30.5 },
    log: "Прогресс:  3 / 10  файлов ,  30.5 % ,  3.0 МБ из 10.0 МБ ,  скорость  1.5 МБ/с ,  осталось  считаю...",
  }],
  ["HEIC conversion", [], "Конвертирую HEIC в JPG: rotated.heic", { status: "Конвертирую HEIC в JPG", log: "Конвертирую HEIC в JPG: rotated.heic" }],
  ["converted", [], "Готов JPG: rotated.jpg", { status: "Конвертирую HEIC в JPG", log: "Готов JPG: rotated.jpg" }],
  ["duplicate skipped", [], "Пропускаю дубликат: 2024/Май/day-green.jpg", { status: "Проверяю и добавляю новые файлы", log: "Уже есть в архиве: day-green.jpg" }],
  // The summary block, trimmed.
  ["summary title", [], "Сорвена summary", { log: "Итог импорта" }],
  ["summary title, new name", [], "НОЛИКА summary", { log: "Итог импорта" }],
  ["total_seen", [], "total_seen: 12", { log: "Проверено файлов: 12" }],
  ["media_found", [], "media_found: 7", { log: "Найдено фото и видео: 7" }],
  ["ignored", [], "ignored: 1", { log: "Пропущено: 1" }],
  ["new_files", [], "new_files:7", { log: "Новых файлов: 7" }],
  ["duplicates", [], "duplicates: 0", { log: "Уже было в архиве: 0" }],
  ["imported", [], "imported:   7  ", { log: "Добавлено в архив: 7" }],
  ["photos", [], "photos: 5", { log: "Фото: 5" }],
  ["not a summary key", [], "toString: 1", { log: "toString: 1" }],
  // The items list, in Russian.
  ["items header", [], "Files", { log: "Файлы:" }],
  ["item", [], "[new] photo 2024-05-01 13:45:10 (exif_datetime_original) day-green.jpg -> /home/семья/Архив/2024/Май/2024-05-01/day-green.jpg", {
    log: "Новый: фото 2024-05-01 13:45:10 (дата съёмки из EXIF) day-green.jpg -> /home/семья/Архив/2024/Май/2024-05-01/day-green.jpg",
  }],
  ["duplicate video item", [], "[duplicate] video 2022-08-09 18:07:06 (quicktime_creationdate) clip.MOV -> /a/2022/Август/2022-08-09/clip.MOV", {
    log: "Уже в архиве: видео 2022-08-09 18:07:06 (дата съёмки видео) clip.MOV -> /a/2022/Август/2022-08-09/clip.MOV",
  }],
  ["item dated by its name", [], "[new] photo 2019-05-12 00:00:00 (file_name) IMG-20190512-WA0003.jpg -> /a/2019/Май/2019-05-12/IMG-20190512-WA0003.jpg", {
    log: "Новый: фото 2019-05-12 00:00:00 (дата из имени файла) IMG-20190512-WA0003.jpg -> /a/2019/Май/2019-05-12/IMG-20190512-WA0003.jpg",
  }],
  ["item dated by a Takeout sidecar", [], "[new] photo 2020-01-01 10:00:00 (takeout_json) a.jpg -> /a/a.jpg", {
    log: "Новый: фото 2020-01-01 10:00:00 (дата из Google Takeout) a.jpg -> /a/a.jpg",
  }],
  ["item with a date helper's own label", [], "[new] photo 2024-05-01 13:45:10 (exiftool) a.jpg -> /a/a.jpg", {
    log: "Новый: фото 2024-05-01 13:45:10 (exiftool) a.jpg -> /a/a.jpg",
  }],
  ["items not shown", [], "... 29980 more", { log: "…и ещё 29980" }],
  ["a file named like an item line stays", [], "[new] photo", { log: "[new] photo" }],
  // Device imports: staging and the helpers' lines.
  ["device", [], "DEVICE: iPhone Анны  ", { status: "Устройство: iPhone Анны", log: "Устройство: iPhone Анны" }],
  ["staging", [], "Временная папка: /var/tmp/plimber/iphone-staging/ab12/20241201-101500", {
    status: "Готовлю временную папку",
    log: "Временная папка: /var/tmp/plimber/iphone-staging/ab12/20241201-101500",
  }],
  ["resumed staging", [], "Продолжаю с временной папки: /var/tmp/sorvena/android-staging/cd/20241130-090000", {
    status: "Продолжаю прошлое скачивание",
    log: "Продолжаю с временной папки: /var/tmp/sorvena/android-staging/cd/20241130-090000",
  }],
  ["android search", [], "Ищу Android через Передача файлов / MTP...", { status: "Ищу Android через Передача файлов / MTP...", log: "Ищу Android через Передача файлов / MTP..." }],
  ["iPhone search", [], "Ищу iPhone...", { status: "Ищу iPhone...", log: "Ищу iPhone..." }],
  ["first folder scan", [], "SCANNING: /DCIM/100APPLE", {
    status: "Проверяю папку: /DCIM/100APPLE",
    progress: { filesLabel: "папок 1", sizeLabel: "ищу медиа...", speedLabel: "-", etaLabel: "сканирование" },
    log: "Проверяю папку: /DCIM/100APPLE",
  }],
  ["second folder scan", ["SCANNING: /DCIM/100APPLE"], "SCANNING:/DCIM/101APPLE", { progress: { filesLabel: "папок 2" }, log: "Проверяю папку:/DCIM/101APPLE" }],
  ["scan after the plan", ["PLAN: media=3 bytes=3000"], "SCANNING: /DCIM", { status: "Проверяю папку: /DCIM", progress: { filesLabel: "0/3" }, log: "Проверяю папку: /DCIM" }],
  ["access prompt", [], "Подтвердите доступ к данным на телефоне кнопкой «ДА». Повторю Android MTP через 8 секунд...", {
    status: "Жду подтверждение на Android",
    log: "Подтвердите доступ к данным на телефоне кнопкой «ДА». Повторю Android MTP через 8 секунд...",
  }],
  ["access retry", [], "Повторяю Android MTP после подтверждения доступа...", { status: "Повторяю подключение к Android", log: "Повторяю Android MTP после подтверждения доступа..." }],
  ["plan", [], "PLAN: media=3 bytes=3000000", {
    status: "План скачивания готов",
    progress: { totalFiles: 3, totalBytes: 3000000, filesLabel: "0/3", sizeLabel: "0 Б из 2.9 МБ", etaLabel: "считаю...", percent: 0 },
    log: null,
  }],
  ["plan without spaces", [], "PLAN:media=2  bytes=10", { progress: { totalFiles: 2, totalBytes: 10 }, log: null }],
  ["started", [], "STARTED: 1000 /DCIM/100APPLE/IMG 0001.HEIC", {
    status: "Скачиваю: IMG 0001.HEIC (1000 Б)",
    progress: { activeBytes: 0, activeFileSize: 1000 },
    log: null,
  }],
  ["started, size unknown", [], "STARTED:-1 /DCIM/clip.MOV", { status: "Скачиваю: clip.MOV", progress: { activeFileSize: 0 }, log: null }],
  ["file progress", ["STARTED: 1000 /DCIM/a.jpg"], "FILE_PROGRESS: 512 1000 /DCIM/100APPLE/IMG 0001.HEIC", {
    status: "Скачиваю: IMG 0001.HEIC (512 Б из 1000 Б)",
    progress: { activeBytes: 512, activeFileSize: 1000 },
    log: null,
  }],
  ["file progress, size unknown", ["STARTED: 1000 /DCIM/a.jpg"], "FILE_PROGRESS:2048 -1 /DCIM/a.jpg", {
    status: "Скачиваю: a.jpg (2.0 КБ)",
    progress: { activeBytes: 2048, activeFileSize: 1000 },
    log: null,
  }],
  ["downloaded with size 0 after a total of 1000", ["FILE_PROGRESS: 10 1000 /DCIM/a.jpg"], "DOWNLOADED: 0 /DCIM/a.jpg", {
    status: "Скачан: a.jpg",
    progress: { downloadedCount: 1, downloadedBytes: 1000, activeBytes: 0, activeFileSize: 0 },
    log: "Скачан: a.jpg",
  }],
  ["downloaded with less than half of it", ["FILE_PROGRESS: 10 1000 /DCIM/a.jpg"], "DOWNLOADED: 300 /DCIM/a.jpg", { progress: { downloadedBytes: 1000 }, log: "Скачан: a.jpg" }],
  ["downloaded with more than half of it", ["FILE_PROGRESS: 10 1000 /DCIM/a.jpg"], "DOWNLOADED:800 /DCIM/a.jpg", { progress: { downloadedBytes: 800 }, log: "Скачан: a.jpg" }],
  ["downloaded, nothing known", [], "DOWNLOADED: -1 /DCIM/a.jpg", { progress: { downloadedCount: 1, downloadedBytes: 0 }, log: "Скачан: a.jpg" }],
  ["retry", [], "RETRY_INCOMPLETE: 5000 /DCIM/b.mov", { status: "Докачиваю заново: b.mov", progress: {}, log: "Докачиваю заново: b.mov" }],
  ["already staged", [], "SKIPPED_EXISTING: 2048 /DCIM/c.jpg", {
    status: "Уже было во временной: c.jpg",
    progress: { skippedCount: 1, skippedBytes: 2048, skippedLabel: "1 (2.0 КБ)" },
    log: "Уже во временной: c.jpg",
  }],
  ["already imported", [], "SKIPPED_IMPORTED: -1 /DCIM/d.jpg", {
    status: "Уже импортировано раньше: d.jpg",
    progress: { skippedCount: 1, skippedBytes: 0 },
    log: "Уже импортировано раньше: d.jpg",
  }],
  ["file error", [], "ERROR: /DCIM/100APPLE/IMG_9.HEIC: нет доступа", { log: "Не удалось скачать: IMG_9.HEIC. нет доступа" }],
  ["file error without spaces", [], "ERROR:/DCIM/x.jpg:сбой: код 5", { log: "Не удалось скачать: x.jpg. сбой: код 5" }],
  ["done", ["PLAN: media=3 bytes=3000"], "DONE: media=3 downloaded=2 skipped_existing=1 failed=0 bytes=2000", {
    status: "Скачивание завершено, раскладываю по архиву",
    progress: { totalFiles: 3, totalBytes: 3000, downloadedCount: 2, skippedCount: 1, downloadedBytes: 2000, percent: 100, etaLabel: "-" },
    log: "Скачивание с устройства завершено.",
  }],
  ["done with failures and imported skips", ["SKIPPED_IMPORTED: 500 /DCIM/e.jpg"], "DONE: media=5, downloaded=1, skipped_existing=1, skipped_imported=2, failed=1, bytes=700", {
    progress: { totalBytes: 1200, downloadedBytes: 700, skippedCount: 3, percent: 100, etaLabel: "есть ошибки" },
    log: "Скачивание с устройства завершено.",
  }],
  ["sorting the download", [], "Раскладываю скачанные файлы по архиву...", {
    status: "Сканирую файлы для архива",
    progress: { filesLabel: "0/0", sizeLabel: "считаю..." },
    log: "Раскладываю скачанные файлы по архиву...",
  }],
  ["staging cleaned", [], "Временная папка очищена.", { status: "Готово", log: "Временная папка очищена." }],
  ["anything else", [], "Что-то новое от backend", { status: undefined, progress: {}, log: "Что-то новое от backend" }],
];

describe("each backend line", () => {
  it.each(ROWS)("%s", (_name, before, line, expected) => {
    const context = feed(before);
    const after = feed([...before, line]);
    if ("status" in expected) expect(after.status).toBe(expected.status ?? context.status);
    if (expected.progress) {
      const changed = Object.keys(expected.progress).length === 0 ? context.progress : { ...after.progress, ...expected.progress };
      expect(after.progress).toEqual(changed);
    }
    expect(after.log.length === context.log.length ? null : after.log.at(-1)).toBe(expected.log);
  });
});

describe("staging lines", () => {
  it("make the named folder the active one and list staging again; the clean-up clears it", () => {
    const path = "/var/tmp/plimber/iphone-staging/ab12/20241201-101500";
    expect(feed([`Временная папка:   ${path}  `])).toMatchObject({ stagingPath: path, stagingReloads: 1 });
    expect(feed([`Продолжаю с временной папки: ${path}`])).toMatchObject({ stagingPath: path, stagingReloads: 1 });
    expect(feed([`Временная папка: ${path}`, "Временная папка очищена."])).toMatchObject({ stagingPath: "", stagingReloads: 2 });
  });
});

describe("a whole device download", () => {
  it("counts bytes, speed and time left from the helper's lines", () => {
    let progress = initialProgress(T0);
    const at = (line: string, seconds: number) => (progress = interpretLine(line, progress, T0 + seconds * 1000).progress);
    at("PLAN: media=2 bytes=4194304", 0);
    at("STARTED: 2097152 /DCIM/a.mov", 0);
    at("FILE_PROGRESS: 1048576 2097152 /DCIM/a.mov", 1);
    expect(progress).toMatchObject({
      percent: 25,
      sizeLabel: "1.0 МБ из 4.0 МБ",
      speedLabel: "1.0 МБ",
      etaLabel: "~ 3 с",
      filesLabel: "0/2",
      downloadedLabel: "0 (1.0 МБ)",
    });
    at("DOWNLOADED: 2097152 /DCIM/a.mov", 2);
    at("SKIPPED_EXISTING: 2097152 /DCIM/b.mov", 2);
    expect(progress).toMatchObject({ percent: 100, filesLabel: "2/2", etaLabel: "~ -", skippedLabel: "2 (4.0 МБ)" });
  });
});

describe("a phone import's repeated helper output", () => {
  it("is not counted a second time once the downloaded files are being sorted", () => {
    const download = [
      "PLAN: media=2 bytes=3000",
      "STARTED: 1000 /DCIM/100APPLE/IMG_0001.HEIC",
      "DOWNLOADED: 1000 /DCIM/100APPLE/IMG_0001.HEIC",
      "STARTED: 2000 /DCIM/100APPLE/IMG_0001.MOV",
      "DOWNLOADED: 2000 /DCIM/100APPLE/IMG_0001.MOV",
      "DONE: media=2 downloaded=2 skipped_existing=0 skipped_imported=0 failed=0 bytes=3000",
    ];
    const sorting = feed([...download, "Раскладываю скачанные файлы по архиву..."]);
    const echoed = feed([...download, "Раскладываю скачанные файлы по архиву...", ...download]);
    expect(sorting.progress).toMatchObject({ downloadedCount: 2, downloadedBytes: 3000 });
    expect(echoed.progress).toEqual(sorting.progress);
    expect(echoed.status).toBe(sorting.status);
    expect(echoed.log).toEqual(expect.arrayContaining(["Скачан: IMG_0001.MOV"]));
  });
});

describe("the captured folder imports", () => {
  it("end a first import at every file copied, the summary in time order at the end of the log", () => {
    const end = feed(firstImport.split("\n"));
    expect(end.progress).toMatchObject({ filesLabel: "7/7", sizeLabel: "13.7 КБ из 13.7 КБ", percent: 100, etaLabel: "меньше минуты" });
    expect(end.status).toBe("Добавляю новые файлы в архив");
    const summary = end.log.indexOf("Итог импорта");
    expect(end.log.slice(summary + 1, summary + 7)).toEqual([
      "Проверено файлов: 8",
      "Найдено фото и видео: 7",
      "Пропущено: 1",
      "Новых файлов: 7",
      "Уже было в архиве: 0",
      "Добавлено в архив: 7",
    ]);
  });

  it("end a second import of the same folder with every file already there", () => {
    const end = feed(secondImport.split("\n"));
    expect(end.status).toBe("Проверяю и добавляю новые файлы");
    expect(end.progress).toMatchObject({ filesLabel: "0/0", percent: 0 });
    expect(end.log.filter((entry) => entry.startsWith("Уже есть в архиве: "))).toHaveLength(7);
    expect(end.log).toContain("Готово к добавлению: новых 0, уже есть 7");
  });
});
