// The import's progress model: counters and byte sums kept from the backend's lines, and the
// labels the activity panel shows. Plain values; every change makes a new model.
import { formatDuration, formatSize } from "./format";

export interface ProgressModel {
  downloadedCount: number;
  skippedCount: number;
  totalFiles: number;
  totalBytes: number;
  downloadedBytes: number;
  skippedBytes: number;
  // Bytes received so far of the file being downloaded, and its size.
  activeBytes: number;
  activeFileSize: number;
  percent: number;
  downloadedLabel: string;
  skippedLabel: string;
  filesLabel: string;
  sizeLabel: string;
  speedLabel: string;
  etaLabel: string;
  // Milliseconds since the epoch; speed is measured from here.
  startedAt: number;
  // The downloaded files are being sorted into the archive: the helper has ended, and device
  // lines from now on are the backend repeating its output, which must not count again.
  sortingStarted: boolean;
}

export function initialProgress(now: number): ProgressModel {
  return {
    downloadedCount: 0,
    skippedCount: 0,
    totalFiles: 0,
    totalBytes: 0,
    downloadedBytes: 0,
    skippedBytes: 0,
    activeBytes: 0,
    activeFileSize: 0,
    percent: 0,
    downloadedLabel: "0",
    skippedLabel: "0",
    filesLabel: "0/0",
    sizeLabel: "0 Б из 0 Б",
    speedLabel: "-",
    etaLabel: "-",
    startedAt: now,
    sortingStarted: false,
  };
}

// Below this many bytes a speed would be noise, so none is shown.
const SPEED_FLOOR_BYTES = 1024;

// The labels, percent and time left from the counters, after a device line changed them.
export function recompute(model: ProgressModel, now: number): ProgressModel {
  const activeDone = model.downloadedBytes + model.activeBytes;
  const allDone = activeDone + model.skippedBytes;
  const count = model.downloadedCount + model.skippedCount;
  const elapsed = Math.max((now - model.startedAt) / 1000, 0.001);
  const speed = activeDone >= SPEED_FLOOR_BYTES ? activeDone / elapsed : 0;

  const next: ProgressModel = {
    ...model,
    downloadedLabel: `${model.downloadedCount} (${formatSize(activeDone)})`,
    skippedLabel: `${count} (${formatSize(allDone)})`,
    filesLabel: model.totalFiles > 0 ? `${count}/${model.totalFiles}` : String(count),
    sizeLabel: model.totalBytes > 0 ? `${formatSize(allDone)} из ${formatSize(model.totalBytes)}` : formatSize(allDone),
    speedLabel: speed > 0 ? formatSize(speed) : "-",
    etaLabel: "-",
  };
  if (model.totalBytes > 0) {
    next.percent = Math.min((allDone / model.totalBytes) * 100, 100);
    next.etaLabel =
      speed > 0 ? `~ ${formatDuration(Math.max((model.totalBytes - allDone) / speed, 0))}` : "считаю...";
  } else if (model.totalFiles > 0) {
    next.percent = Math.min((count / model.totalFiles) * 100, 100);
  }
  return next;
}
