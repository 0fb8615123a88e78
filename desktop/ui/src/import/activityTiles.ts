// The figures under the progress bar. A folder import shows files, volume and speed; a phone
// import also what was downloaded and what waits in its staging folder. Every caption says
// something: none is a bare "-".
import { formatSize } from "../model/format";
import { sameFolder } from "../model/paths";
import { isBusy } from "../model/runEnd";
import type { ImportState } from "./importState";

export interface Tile {
  label: string;
  value: string;
  detail: string;
}

const EMPTY = "—";

// The time-left label as a caption: "осталось 4 сек", "осталось ~ 3 с", or the stage's word.
function filesDetail(eta: string): string {
  if (eta === "-" || eta === "") return "обработано";
  return /^(~|\d|меньше)/.test(eta) ? `осталось ${eta}` : eta;
}

// "3.0 МБ из 10.0 МБ" as the value "3.0 МБ" over "из 10.0 МБ", so the tile never cuts it.
function volumeTile(sizeLabel: string): Tile {
  const [done, total] = sizeLabel.split(" из ");
  if (total !== undefined) return { label: "Объём", value: done, detail: `из ${total}` };
  if (/^\d/.test(sizeLabel)) return { label: "Объём", value: sizeLabel, detail: "обработано" };
  return { label: "Объём", value: EMPTY, detail: sizeLabel || "ещё не известен" };
}

function speedTile(speed: string): Tile {
  return speed === "-" || speed === "" || speed.startsWith("считаю")
    ? { label: "Скорость", value: EMPTY, detail: "ещё не измерена" }
    : { label: "Скорость", value: speed, detail: "в секунду" };
}

const NOT_STARTED = "импорт не начат";

export function activityTiles(state: ImportState): Tile[] {
  const { progress } = state;
  // Before the first run there is nothing to count: no "0/0" and "0 Б из 0 Б".
  const fresh = state.runState === "idle" && progress.filesLabel === "0/0" && progress.totalBytes === 0;
  const files: Tile = fresh
    ? { label: "Файлы", value: EMPTY, detail: NOT_STARTED }
    : { label: "Файлы", value: progress.filesLabel, detail: filesDetail(progress.etaLabel) };
  if (state.sourceMode === "folder") {
    const volume = fresh ? { label: "Объём", value: EMPTY, detail: NOT_STARTED } : volumeTile(progress.sizeLabel);
    return [files, volume, speedTile(progress.speedLabel)];
  }

  const busy = isBusy(state.runState);
  const downloading = state.activeStagingPath !== "" && busy && (progress.downloadedCount > 0 || progress.activeBytes > 0);
  const staged = state.activeStagingPath
    ? state.staging.find((item) => sameFolder(item.path, state.activeStagingPath))
    : undefined;
  return [
    { label: "Скачано", value: progress.downloadedLabel, detail: downloading ? "новые файлы" : progress.sizeLabel || "с телефона" },
    staged
      ? { label: "Временная папка", value: `${staged.files} (${formatSize(staged.size)})`, detail: "на диске" }
      : { label: "Временная папка", value: progress.skippedLabel, detail: "файлов и объём" },
    files,
    speedTile(progress.speedLabel),
  ];
}
