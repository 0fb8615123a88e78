// How fast the import screen takes in backend lines: a 50,000-photo folder import prints about
// 100,000 lines (a "Копирую:" and a "Прогресс:" line per file), and the page must keep up with
// them in the 50 ms batches it renders. Run by hand: bench/page/run-bench
import { bench, describe } from "vitest";

import { importReducer, initialImportState } from "../../desktop/ui/src/import/importState";

const FILES = 50_000;

function folderImportLines(): string[] {
  const lines = [
    "Сканирую папку: /home/семья/Фото",
    `Сканирование готово: файлов ${FILES}, медиа ${FILES}, пропущено 0. Проверяю дубликаты...`,
    `План готов: фото и видео ${FILES}, новых ${FILES}, дубликатов 0.`,
    `К импорту: ${FILES} файлов, 150.0 ГБ.`,
  ];
  for (let i = 1; i <= FILES; i++) {
    lines.push(`Копирую: IMG_${i}.HEIC -> /home/семья/Архив/2024/Май/2024-05-01`);
    lines.push(`Прогресс: ${i}/${FILES} файлов, ${((i / FILES) * 100).toFixed(1)}%, 3.0 ГБ из 150.0 ГБ, скорость 180.2 МБ/с, осталось 14 мин.`);
  }
  return lines;
}

// A device download of the same size: five helper lines per file.
function deviceLines(): string[] {
  const lines = ["DEVICE: iPhone", "Временная папка: /var/tmp/plimber/iphone-staging/k/1", `PLAN: media=${FILES} bytes=${FILES * 3_000_000}`];
  for (let i = 1; i <= FILES; i++) {
    const path = `/DCIM/100APPLE/IMG_${i}.HEIC`;
    lines.push(`STARTED: 3000000 ${path}`, `FILE_PROGRESS: 1000000 3000000 ${path}`, `FILE_PROGRESS: 2000000 3000000 ${path}`);
    lines.push(`FILE_PROGRESS: 3000000 3000000 ${path}`, `DOWNLOADED: 3000000 ${path}`);
  }
  return lines;
}

// The batches as they arrive: about 100 lines per 50 ms on a fast disk.
function inBatches(lines: string[], size = 100): string[][] {
  const batches: string[][] = [];
  for (let i = 0; i < lines.length; i += size) batches.push(lines.slice(i, i + size));
  return batches;
}

describe("backend lines through the import screen's state", () => {
  const folder = inBatches(folderImportLines());
  const device = inBatches(deviceLines());
  bench(`folder import, ${FILES} files`, () => {
    let state = initialImportState(0);
    for (const lines of folder) state = importReducer(state, { type: "lines", lines, now: 1000 });
  }, { iterations: 3 });
  bench(`device download, ${FILES} files`, () => {
    let state = initialImportState(0);
    for (const lines of device) state = importReducer(state, { type: "lines", lines, now: 1000 });
  }, { iterations: 3 });
});
