import { importBackupFolder, loadBackupSettings } from "../settings/backupSettings";
import { useCallback, useEffect, useReducer, useRef } from "react";

import {
  invoke,
  listen,
  openFolderDialog,
  openPath,
  type ImportFinished,
  type ImportLogLine,
  type ImportRequest,
  type TempStagingItem,
  type UnlistenFn,
} from "../bridge";
import { errorText } from "../model/errorText";
import { parseHistory } from "../model/history";
import { isBusy } from "../model/runEnd";
import { readableText } from "../model/runFailure";
import { sourceRefusal, startProblem } from "../model/sourceCheck";
import { importReducer, initialImportState, type ImportAction, type ImportState } from "./importState";
import { loadChoices, saveChoices } from "./savedChoices";
import { useIphoneRepair, type IphoneRepair } from "./useIphoneRepair";

// Lines arrive one event each, hundreds a second on a fast disk; the screen takes them in
// batches at most this often, so the log and the counters render once per batch.
const LINE_BATCH_MS = 50;
const STAGING_TAB_POLL_MS = 2500;
const ACTIVE_STAGING_POLL_MS = 4000;

export interface ImportRunInputs {
  archivePath: string;
  // After a successful run: the archive listing is loaded again if it had been.
  reloadArchive(): void;
  // The archive section is shown: it counts the completed imports of the history.
  archiveShown: boolean;
}

export interface ImportRun {
  state: ImportState;
  dispatch(action: ImportAction): void;
  start(): void;
  stop(): void;
  chooseSource(): void;
  // "Открыть": shows the archive folder in the file manager.
  openArchive(): void;
  // The round-arrow button: lists history and staging folders again.
  refresh(): void;
  // The archive folder the history belongs to.
  archivePath: string;
  // After an import was undone: its result becomes the status, and the history and the archive
  // listing are loaded again.
  afterUndo(status: string): void;
  // "Восстановить iPhone", kept here so its outcome outlives a visit to another section.
  iphoneRepair: IphoneRepair;
}

// A shell refusal as the log's sentence and the notice's folded detail.
function notice(error: unknown, fallback: string): { log: string; detail: string } {
  const { text, detail } = readableText(errorText(error), fallback);
  return { log: text, detail };
}

// Subscribes to both import events for as long as the page runs.
function useImportEvents(onLine: (line: string) => void, onFinished: (finished: ImportFinished) => void) {
  useEffect(() => {
    let active = true;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (active ? stops.push(stop) : stop());
    listen<ImportLogLine>("import-log", (event) => onLine(event.payload.line)).then(keep, () => {});
    listen<ImportFinished>("import-finished", (event) => onFinished(event.payload)).then(keep, () => {});
    return () => {
      active = false;
      stops.forEach((stop) => stop());
    };
  }, [onLine, onFinished]);
}

// The import screen's state with everything it asks of the shell. It lives in the frame, so
// a run goes on being followed while another section is shown.
export function useImportRun({ archivePath, reloadArchive, archiveShown }: ImportRunInputs): ImportRun {
  const [state, dispatch] = useReducer(importReducer, undefined, () => initialImportState(Date.now(), loadChoices()));
  const { mediaFilter, convertHeicToJpeg, moveFiles } = state;
  useEffect(() => saveChoices({ mediaFilter, convertHeicToJpeg, moveFiles }), [mediaFilter, convertHeicToJpeg, moveFiles]);
  const iphoneRepair = useIphoneRepair();
  const resetRepair = iphoneRepair.reset;
  const latest = useRef({ state, archivePath });
  latest.current = { state, archivePath };

  // Incoming lines, kept until the next batch.
  const pending = useRef<string[]>([]);
  const batch = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flushLines = useCallback(() => {
    if (batch.current !== null) clearTimeout(batch.current);
    batch.current = null;
    const lines = pending.current;
    pending.current = [];
    if (lines.length > 0) dispatch({ type: "lines", lines, now: Date.now() });
  }, []);
  const onLine = useCallback(
    (line: string) => {
      pending.current.push(line);
      if (batch.current === null) batch.current = setTimeout(flushLines, LINE_BATCH_MS);
    },
    [flushLines],
  );
  const onFinished = useCallback(
    (finished: ImportFinished) => {
      // Every line of the run comes before its end.
      flushLines();
      dispatch({ type: "finished", result: finished.result });
    },
    [flushLines],
  );
  useImportEvents(onLine, onFinished);
  useEffect(() => () => {
    if (batch.current !== null) clearTimeout(batch.current);
  }, []);

  // Only the answer to the latest request of each list is shown.
  const historyCall = useRef(0);
  const loadHistory = useCallback(() => {
    const call = ++historyCall.current;
    const path = latest.current.archivePath;
    if (!path) {
      dispatch({ type: "history", sessions: [], error: "" });
      return;
    }
    invoke<string>("load_history", { archivePath: path })
      .then((text) => parseHistory(text))
      .then(
        (sessions) => call === historyCall.current && dispatch({ type: "history", sessions, error: "" }),
        (error) => call === historyCall.current && dispatch({ type: "history", sessions: [], error: errorText(error) }),
      );
  }, []);

  const stagingCall = useRef(0);
  const loadStaging = useCallback(() => {
    const call = ++stagingCall.current;
    dispatch({ type: "stagingLoading" });
    invoke<TempStagingItem[]>("list_temp_staging", { archivePath: latest.current.archivePath }).then(
      (items) => call === stagingCall.current && dispatch({ type: "staging", items, error: "" }),
      (error) => call === stagingCall.current && dispatch({ type: "staging", items: [], error: errorText(error) }),
    );
  }, []);

  const historyOpen = state.tab === "history";
  const stagingOpen = state.tab === "temp";
  const running = state.runState === "running";
  const followingStaging = state.activeStagingPath !== "" && isBusy(state.runState);

  // Listed when it is shown: in the history tab, and in the archive section, which counts the
  // completed imports. Never at start: reading the history of a folder creates its journal.
  useEffect(() => {
    if (historyOpen || archiveShown) loadHistory();
  }, [historyOpen, archiveShown, archivePath, loadHistory]);
  useEffect(() => {
    if (state.historyRequests > 0) loadHistory();
  }, [state.historyRequests, loadHistory]);

  useEffect(() => {
    if (stagingOpen) loadStaging();
  }, [stagingOpen, archivePath, state.runState, loadStaging]);
  useEffect(() => {
    if (state.stagingRequests > 0) loadStaging();
  }, [state.stagingRequests, loadStaging]);
  useEffect(() => {
    if (!stagingOpen || !running) return;
    const timer = setInterval(loadStaging, STAGING_TAB_POLL_MS);
    return () => clearInterval(timer);
  }, [stagingOpen, running, loadStaging]);
  useEffect(() => {
    if (!followingStaging) return;
    loadStaging();
    const timer = setInterval(loadStaging, ACTIVE_STAGING_POLL_MS);
    return () => clearInterval(timer);
  }, [followingStaging, loadStaging]);

  const reloadArchiveRef = useRef(reloadArchive);
  reloadArchiveRef.current = reloadArchive;
  useEffect(() => {
    if (state.archiveRequests > 0) reloadArchiveRef.current();
  }, [state.archiveRequests]);

  // Set from the click until the run has started or was refused: the source check answers
  // later, and a second click meanwhile must not start a second run.
  const starting = useRef(false);
  const start = useCallback(() => {
    const { state: current, archivePath: archive } = latest.current;
    if (isBusy(current.runState) || starting.current) return;
    const folder = current.sourceMode === "folder";
    const problem = startProblem(folder, current.sourcePath, archive);
    if (problem) {
      dispatch({ type: "blocked", status: problem.status, log: problem.text });
      return;
    }
    const request: ImportRequest = {
      sourceMode: current.sourceMode,
      sourcePath: current.sourcePath.trim(),
      archivePath: archive,
      mediaFilter: current.mediaFilter,
      moveFiles: current.moveFiles,
      convertHeicToJpeg: current.convertHeicToJpeg,
      fullDeviceCheck: current.fullDeviceCheck,
    };
    const backup = importBackupFolder(loadBackupSettings());
    if (backup) request.backupPath = backup;
    const run = () => {
      dispatch({ type: "started", now: Date.now() });
      resetRepair();
      invoke<null>("start_import", { request }).catch((error) =>
        dispatch({ type: "blocked", status: "Не удалось запустить импорт", ...notice(error, "Импорт не запустился.") }),
      );
    };
    if (!folder) {
      run();
      return;
    }
    starting.current = true;
    invoke<string | null>("check_source_folder", { path: request.sourcePath, archivePath: archive })
      // A shell that cannot check leaves it to the backend, which refuses such a source too.
      .catch(() => null)
      .then((refusal) => {
        starting.current = false;
        if (refusal) {
          const { status, text } = sourceRefusal(refusal);
          dispatch({ type: "blocked", status, log: text });
        } else {
          run();
        }
      });
  }, [resetRepair]);

  const stop = useCallback(() => {
    if (latest.current.state.runState !== "running") return;
    dispatch({ type: "stopping" });
    invoke<null>("stop_import").catch((error) =>
      dispatch({ type: "blocked", status: "Не удалось остановить импорт", ...notice(error, "Импорт не остановился.") }),
    );
  }, []);

  const chooseSource = useCallback(() => {
    openFolderDialog({ title: "Выберите папку с файлами" }).then(
      (path) => path && dispatch({ type: "sourcePath", path }),
      () => {},
    );
  }, []);

  const openArchive = useCallback(() => {
    const path = latest.current.archivePath;
    if (!path) {
      dispatch({ type: "blocked", status: "Выберите папку архива", log: "Архив не выбран." });
      return;
    }
    openPath(path).catch((error) => {
      const { text } = readableText(errorText(error), "в системе не задана программа для папок.");
      dispatch({ type: "log", line: `Не удалось открыть папку: ${text}` });
    });
  }, []);

  const refresh = useCallback(() => {
    loadHistory();
    loadStaging();
  }, [loadHistory, loadStaging]);

  const afterUndo = useCallback((status: string) => {
    dispatch({ type: "undone", status, log: status });
    loadHistory();
    reloadArchiveRef.current();
  }, [loadHistory]);

  return { state, dispatch, start, stop, chooseSource, openArchive, refresh, archivePath, afterUndo, iphoneRepair };
}
