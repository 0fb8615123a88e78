// The update check, apart from React: ask the updater, download and install what it offers
// while reporting each step's status text, then restart. Any failure ends in the failure text.
// A program of the system's package manager only tells of the new version and its notes.
import type { DownloadEvent, UpdateInfo } from "../bridge";
import { UPDATE_TEXTS, updateFailure } from "./updateTexts";

export interface Updater {
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}

// report: each status; a failure's also with its technical detail ("" when there is none).
export async function runUpdateCheck(updater: Updater, report: (status: string, detail?: string) => void): Promise<void> {
  try {
    report(UPDATE_TEXTS.checking());
    const update = await updater.check();
    if (!update) {
      report(UPDATE_TEXTS.upToDate());
      return;
    }
    const version = update.version;
    if (update.throughPackageManager) {
      report(UPDATE_TEXTS.throughPackageManager(version, update.body ?? ""));
      return;
    }
    report(UPDATE_TEXTS.found(version));
    let total = 0;
    let done = 0;
    await updater.downloadAndInstall((event) => {
      if (event.event === "Started") {
        total = event.data.contentLength ?? 0;
        done = 0;
        report(UPDATE_TEXTS.started(version, total));
      } else if (event.event === "Progress") {
        done += event.data.chunkLength;
        report(UPDATE_TEXTS.progress(version, done, total));
      } else {
        report(UPDATE_TEXTS.installed());
      }
    });
    await updater.relaunch();
  } catch (error) {
    const { text, detail } = updateFailure(error);
    report(text, detail);
  }
}
