// What the end of a run means for the import screen, checked in order: a stop the user asked
// for, success, an error output that says the run was stopped, any other failure.
import type { ImportResult } from "../bridge";
import { isIphoneConnectionLost } from "./iphoneConnection";
import { failureNotice, type FailureNotice } from "./runFailure";

export type RunState = "idle" | "running" | "stopping" | "done" | "blocked";

// A run is under way, stopping included: nothing else may start, undo or repair meanwhile.
export function isBusy(runState: RunState): boolean {
  return runState === "running" || runState === "stopping";
}

export interface RunEnd {
  runState: RunState;
  status: string;
  // The log entry, if any.
  logLine?: string;
  // Progress labels that change at the end.
  percent?: number;
  etaLabel?: string;
  reloadStaging: boolean;
  // Only a success lists the archive again (when it had been listed).
  reloadArchive: boolean;
  // A failure, as its notice card says it.
  notice?: FailureNotice;
  // The run failed because the iPhone connection service did not answer: the screen offers its
  // repair.
  iphoneConnectionLost?: boolean;
}

const BUSY_ARCHIVE = "Архив занят";

export function runEnd(result: ImportResult): RunEnd {
  if (result.stopped) {
    return {
      runState: "idle",
      status: "Импорт остановлен",
      logLine: "Импорт остановлен пользователем.",
      reloadStaging: false,
      reloadArchive: false,
    };
  }
  if (result.success) {
    return { runState: "done", status: "Импорт завершён", percent: 100, etaLabel: "-", reloadStaging: false, reloadArchive: true };
  }
  if (result.stderr.toLowerCase().includes("остановлен")) {
    return {
      runState: "idle",
      status: "Импорт остановлен",
      etaLabel: "-",
      logLine: "Импорт остановлен.",
      reloadStaging: true,
      reloadArchive: false,
    };
  }
  const notice = failureNotice(result);
  return {
    runState: "blocked",
    status: notice.text.startsWith(BUSY_ARCHIVE) ? BUSY_ARCHIVE : "Импорт остановился с ошибкой",
    logLine: notice.text,
    notice,
    reloadStaging: true,
    reloadArchive: false,
    iphoneConnectionLost: isIphoneConnectionLost(result.stdout) || isIphoneConnectionLost(result.stderr),
  };
}
