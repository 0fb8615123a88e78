// What one backend line means for the import screen's status label, progress model and
// staging folder. The rows are tried in order and the first that matches decides; only the
// staging-path row lets the search go on. Lines arrive trimmed and never empty.
import {
  parseDeviceFileLine,
  parseDone,
  parseFileProgress,
  parsePlan,
} from "./deviceLines";
import {
  parseCopyProgress,
  parseDuplicateCheck,
  parseFoundMedia,
  parsePlanReady,
  parseScanDone,
  parseToImport,
} from "./engineLines";
import { formatSize } from "./format";
import { recompute, type ProgressModel } from "./progress";

export interface LineMeaning {
  // The new status label; absent: unchanged.
  status?: string;
  progress: ProgressModel;
  // The new active staging folder, "" when it is cleared; absent: unchanged.
  stagingPath?: string;
  // The staging list should be listed again now.
  reloadStaging: boolean;
}

const STAGING_PREFIXES = ["Временная папка:", "Продолжаю с временной папки:"] as const;

// The staging folder a line names, if it is one of the two lines that name it.
export function stagingPathOf(line: string): string | null {
  const prefix = STAGING_PREFIXES.find((p) => line.startsWith(p));
  return prefix ? line.slice(prefix.length).trim() : null;
}

const startsWithAny = (line: string, prefixes: readonly string[]) => prefixes.some((p) => line.startsWith(p));

// "папок 3" counts the folders scanned before the helper's plan is known.
function scannedFolders(filesLabel: string): number {
  const match = /^папок (\d+)$/.exec(filesLabel);
  return match ? Number(match[1]) + 1 : 1;
}

// The size S a finished file adds: the line's own size, else the size the helper announced.
function finishedSize(lineSize: number, model: ProgressModel): number {
  return lineSize > 0 ? lineSize : model.activeFileSize;
}

const clearActive = { activeBytes: 0, activeFileSize: 0 };

// The lines only a phone helper prints.
const HELPER_PREFIXES = [
  "DEVICE:",
  "SCANNING:",
  "PLAN:",
  "STARTED:",
  "FILE_PROGRESS:",
  "DOWNLOADED:",
  "RETRY_INCOMPLETE:",
  "SKIPPED_EXISTING:",
  "SKIPPED_IMPORTED:",
  "DONE:",
] as const;

export function interpretLine(line: string, progress: ProgressModel, now: number): LineMeaning {
  let stagingPath: string | undefined;
  let reloadStaging = false;
  const meaning = (status: string | undefined, next: ProgressModel = progress): LineMeaning => ({
    status,
    progress: next,
    stagingPath,
    reloadStaging,
  });
  const update = (status: string, patch: Partial<ProgressModel>) => meaning(status, { ...progress, ...patch });
  const updateAndRecompute = (status: string, patch: Partial<ProgressModel>) =>
    meaning(status, recompute({ ...progress, ...patch }, now));

  // After a phone download the backend prints the helper's whole output once more: it goes to
  // the log, but its files were counted when they arrived.
  if (progress.sortingStarted && startsWithAny(line, HELPER_PREFIXES)) return meaning(undefined);

  if (line.startsWith("DEVICE:")) return meaning(line.replace("DEVICE:", "Устройство:").trim());

  const staging = stagingPathOf(line);
  if (staging !== null) {
    stagingPath = staging;
    reloadStaging = true;
  }

  if (line.startsWith("Временная папка:")) return meaning("Готовлю временную папку");
  if (line.startsWith("Продолжаю с временной папки:")) return meaning("Продолжаю прошлое скачивание");
  if (line.startsWith("Ищу Android")) return meaning(line);
  if (startsWithAny(line, ["Ищу iPhone", "Сканирую фото"])) return meaning(line);
  if (line.startsWith("SCANNING:")) {
    const status = line.replace("SCANNING:", "Проверяю папку:").trim();
    if (progress.totalFiles !== 0) return meaning(status);
    return update(status, {
      filesLabel: `папок ${scannedFolders(progress.filesLabel)}`,
      sizeLabel: "ищу медиа...",
      speedLabel: "-",
      etaLabel: "сканирование",
    });
  }
  if (line.startsWith("Подтвердите доступ")) return meaning("Жду подтверждение на Android");
  if (line.startsWith("Повторяю Android MTP")) return meaning("Повторяю подключение к Android");

  const plan = parsePlan(line);
  if (plan) {
    return updateAndRecompute("План скачивания готов", {
      totalFiles: plan.media,
      totalBytes: plan.bytes,
      percent: 0,
      filesLabel: `0/${plan.media}`,
      sizeLabel: `0 Б из ${formatSize(plan.bytes)}`,
      speedLabel: "считаю...",
      etaLabel: "считаю...",
      startedAt: now,
    });
  }

  const started = parseDeviceFileLine(line, "STARTED:");
  if (started) {
    const size = started.size > 0 ? ` (${formatSize(started.size)})` : "";
    return updateAndRecompute(`Скачиваю: ${started.name}${size}`, {
      activeBytes: 0,
      activeFileSize: Math.max(started.size, 0),
    });
  }

  const fileProgress = parseFileProgress(line);
  if (fileProgress) {
    const { done, size, name } = fileProgress;
    const amount = size > 0 ? `${formatSize(done)} из ${formatSize(size)}` : formatSize(done);
    return updateAndRecompute(`Скачиваю: ${name} (${amount})`, {
      activeBytes: done,
      ...(size > 0 ? { activeFileSize: size } : {}),
    });
  }

  const downloaded = parseDeviceFileLine(line, "DOWNLOADED:");
  if (downloaded) {
    let size = finishedSize(downloaded.size, progress);
    // A helper that reports less than half of the announced size is counted at that size.
    if (progress.activeFileSize > 0 && size < progress.activeFileSize / 2) size = progress.activeFileSize;
    return updateAndRecompute(`Скачан: ${downloaded.name}`, {
      downloadedCount: progress.downloadedCount + 1,
      downloadedBytes: progress.downloadedBytes + Math.max(size, 0),
      ...clearActive,
    });
  }

  const retry = parseDeviceFileLine(line, "RETRY_INCOMPLETE:");
  if (retry) return meaning(`Докачиваю заново: ${retry.name}`);

  const existing = parseDeviceFileLine(line, "SKIPPED_EXISTING:");
  if (existing) {
    return updateAndRecompute(`Уже было во временной: ${existing.name}`, {
      skippedCount: progress.skippedCount + 1,
      skippedBytes: progress.skippedBytes + Math.max(finishedSize(existing.size, progress), 0),
      ...clearActive,
    });
  }

  const imported = parseDeviceFileLine(line, "SKIPPED_IMPORTED:");
  if (imported) {
    return updateAndRecompute(`Уже импортировано раньше: ${imported.name}`, {
      skippedCount: progress.skippedCount + 1,
      skippedBytes: progress.skippedBytes + Math.max(imported.size, 0),
      ...clearActive,
    });
  }

  const done = parseDone(line);
  if (done) {
    const counted = recompute(
      {
        ...progress,
        totalFiles: done.media,
        totalBytes: progress.totalBytes > 0 ? progress.totalBytes : done.bytes + progress.skippedBytes,
        downloadedBytes: Math.max(progress.downloadedBytes, done.bytes),
        downloadedCount: done.downloaded,
        skippedCount: done.skippedExisting + done.skippedImported,
        ...clearActive,
      },
      now,
    );
    return meaning("Скачивание завершено, раскладываю по архиву", {
      ...counted,
      percent: 100,
      etaLabel: done.failed === 0 ? "-" : "есть ошибки",
    });
  }

  if (startsWithAny(line, ["Раскладываю скачанные файлы по архиву", "Сканирую папку:"])) {
    return update("Сканирую файлы для архива", {
      filesLabel: "0/0",
      sizeLabel: "считаю...",
      speedLabel: "-",
      etaLabel: "-",
      sortingStarted: line.startsWith("Раскладываю скачанные файлы по архиву"),
    });
  }

  const found = parseFoundMedia(line);
  if (found !== null) {
    return update(`Сканирую файлы для архива: найдено ${found}`, { filesLabel: `найдено ${found}`, sizeLabel: "считаю..." });
  }

  const scanned = parseScanDone(line);
  if (scanned) {
    const skipped = scanned.skipped > 0 ? `, пропущено ${scanned.skipped}` : "";
    return update(`Нашёл фото и видео: ${scanned.media}${skipped}`, {
      filesLabel: `0/${scanned.media}`,
      sizeLabel: "сверяю с архивом...",
      etaLabel: "проверка",
      percent: 0,
    });
  }

  const checked = parseDuplicateCheck(line);
  if (checked) {
    return update(`Сверяю с архивом: ${checked.index}/${checked.total}`, {
      filesLabel: `${checked.index}/${checked.total}`,
      sizeLabel: "считаю объём...",
      etaLabel: "сверка",
      percent: checked.total === 0 ? 0 : (checked.index / checked.total) * 100,
    });
  }

  const planned = parsePlanReady(line);
  if (planned) {
    return update(`Готово к добавлению: новых ${planned.fresh}, уже есть ${planned.duplicates}`, {
      filesLabel: `${planned.fresh} новых`,
      sizeLabel: "считаю объём...",
      etaLabel: planned.duplicates > 0 ? `${planned.duplicates} уже есть` : "готово",
      percent: planned.media > 0 && planned.fresh === 0 ? 100 : 0,
    });
  }

  const toImport = parseToImport(line);
  if (toImport) {
    return update("Добавляю новые файлы в архив", {
      filesLabel: `0/${toImport.files}`,
      sizeLabel: `0 Б из ${toImport.size}`,
      speedLabel: "-",
      etaLabel: "считаю...",
      percent: 0,
      startedAt: now,
    });
  }

  const copied = parseCopyProgress(line);
  if (copied) {
    return update("Добавляю новые файлы в архив", {
      filesLabel: `${copied.index}/${copied.total}`,
      sizeLabel: copied.sizes,
      speedLabel: copied.speed,
      etaLabel: copied.remaining,
      percent: copied.percent,
    });
  }

  if (startsWithAny(line, ["Копирую:", "Перемещаю:"])) return meaning("Добавляю новые файлы в архив");
  if (startsWithAny(line, ["Конвертирую HEIC", "Готов JPG"])) return meaning("Конвертирую HEIC в JPG");
  if (line.startsWith("Пропускаю дубликат:")) return meaning("Проверяю и добавляю новые файлы");
  if (line.startsWith("Временная папка очищена")) {
    stagingPath = "";
    reloadStaging = true;
    return meaning("Готово");
  }
  return meaning(undefined);
}
