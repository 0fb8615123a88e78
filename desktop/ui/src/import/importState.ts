// The import screen's state and every change to it, apart from React and the shell: the
// screen's hook dispatches these actions and performs the calls the state asks for. The
// *Requests counters ask for a reload: each increase is one more reload wanted.
import type { ImportResult, MediaFilter, SourceMode, TempStagingItem } from "../bridge";
import type { HistorySession } from "../model/history";
import { addLogLine, INITIAL_LOG } from "../model/importLog";
import { interpretLine } from "../model/lineInterpretation";
import { translateLine } from "../model/logTranslation";
import { initialProgress, type ProgressModel } from "../model/progress";
import { runEnd, type RunState } from "../model/runEnd";
import type { FailureNotice } from "../model/runFailure";
import { EMPTY_COUNTS, readCountsLine, summaryCard, type RunCounts, type SummaryCard } from "../model/runSummary";
import { filterLabel, sourceTitle } from "./importChoices";
import { DEFAULT_CHOICES, type SavedChoices } from "./savedChoices";

export type ImportTab = "import" | "history" | "temp";

export interface ImportOptions {
  moveFiles: boolean;
  convertHeicToJpeg: boolean;
  fullDeviceCheck: boolean;
}

export interface ImportState extends ImportOptions {
  runState: RunState;
  sourceMode: SourceMode;
  sourcePath: string;
  mediaFilter: MediaFilter;
  status: string;
  log: string[];
  // How many lines the log has taken in all; gives each shown line a stable key.
  logAdded: number;
  // logAdded when the current run started: the run's own lines are the log's last
  // logAdded - runLogStart.
  runLogStart: number;
  progress: ProgressModel;
  activeStagingPath: string;
  // The last run failed because the iPhone connection service did not answer.
  iphoneConnectionLost: boolean;
  // The figures of the run so far, from its summary block and items.
  counts: RunCounts;
  // After a successful run: the card that replaces the progress.
  summary: SummaryCard | null;
  // After a failed run or a refused start: the notice card.
  notice: FailureNotice | null;
  tab: ImportTab;
  history: HistorySession[];
  historyError: string;
  staging: TempStagingItem[];
  stagingError: string;
  stagingLoading: boolean;
  historyRequests: number;
  stagingRequests: number;
  archiveRequests: number;
}

export function initialImportState(now: number, choices: SavedChoices = DEFAULT_CHOICES): ImportState {
  return {
    runState: "idle",
    sourceMode: "folder",
    sourcePath: "",
    mediaFilter: choices.mediaFilter,
    moveFiles: choices.moveFiles,
    convertHeicToJpeg: choices.convertHeicToJpeg,
    fullDeviceCheck: false,
    status: "Ожидание",
    log: [...INITIAL_LOG],
    logAdded: INITIAL_LOG.length,
    runLogStart: INITIAL_LOG.length,
    progress: initialProgress(now),
    activeStagingPath: "",
    iphoneConnectionLost: false,
    counts: EMPTY_COUNTS,
    summary: null,
    notice: null,
    tab: "import",
    history: [],
    historyError: "",
    staging: [],
    stagingError: "",
    stagingLoading: false,
    historyRequests: 0,
    stagingRequests: 0,
    archiveRequests: 0,
  };
}

export type ImportAction =
  | { type: "source"; mode: SourceMode }
  | { type: "sourcePath"; path: string }
  | { type: "filter"; filter: MediaFilter }
  | { type: "option"; option: keyof ImportOptions; value: boolean }
  | { type: "tab"; tab: ImportTab }
  // A check or a shell call failed: the status says what, the log and the notice say why.
  | { type: "blocked"; status: string; log: string; detail?: string }
  // An import was undone from the history: its result replaces the last run's status.
  | { type: "undone"; status: string; log: string }
  | { type: "log"; line: string }
  | { type: "started"; now: number }
  | { type: "stopping" }
  | { type: "lines"; lines: string[]; now: number }
  | { type: "finished"; result: ImportResult }
  | { type: "history"; sessions: HistorySession[]; error: string }
  | { type: "stagingLoading" }
  | { type: "staging"; items: TempStagingItem[]; error: string };

// Whether the current run has logged this message already (among its last lines): a phone's
// failure text comes in its output and again as the run's end, and is logged once. Only
// sentences count: two files of one name in two folders are two lines.
function loggedInRun(log: readonly string[], logAdded: number, runLogStart: number, line: string): boolean {
  if (!/[^.]\.$/.test(line)) return false;
  const own = Math.min(logAdded - runLogStart, log.length, 100);
  return own > 0 && log.slice(log.length - own).includes(line);
}

// The state with one more line at the end of the log.
function logged(state: ImportState, line: string): Pick<ImportState, "log" | "logAdded"> {
  return { log: addLogLine(state.log, line), logAdded: state.logAdded + 1 };
}

function applyLines(state: ImportState, lines: string[], now: number): ImportState {
  let { status, progress, activeStagingPath, log, logAdded, stagingRequests, counts } = state;
  for (const raw of lines) {
    const line = raw.trim();
    if (!line) continue;
    const meaning = interpretLine(line, progress, now);
    progress = meaning.progress;
    if (meaning.status !== undefined) status = meaning.status;
    if (meaning.stagingPath !== undefined) activeStagingPath = meaning.stagingPath;
    if (meaning.reloadStaging) stagingRequests += 1;
    counts = readCountsLine(counts, line);
    const entry = translateLine(line);
    if (entry !== null && !loggedInRun(log, logAdded, state.runLogStart, entry)) {
      log = addLogLine(log, entry);
      logAdded += 1;
    }
  }
  return { ...state, status, progress, activeStagingPath, log, logAdded, stagingRequests, counts };
}

export function importReducer(state: ImportState, action: ImportAction): ImportState {
  switch (action.type) {
    case "source":
      return { ...state, sourceMode: action.mode };
    case "sourcePath":
      return { ...state, sourcePath: action.path };
    case "filter":
      return { ...state, mediaFilter: action.filter };
    case "option":
      return { ...state, [action.option]: action.value };
    case "tab":
      return { ...state, tab: action.tab };
    case "blocked":
      return {
        ...state,
        runState: "blocked",
        status: action.status,
        summary: null,
        notice: { text: action.log, detail: action.detail ?? "" },
        ...logged(state, action.log),
      };
    case "undone":
      return { ...state, runState: "idle", status: action.status, summary: null, notice: null, ...logged(state, action.log) };
    case "log":
      return { ...state, ...logged(state, action.line) };
    case "started": {
      const title = sourceTitle(state.sourceMode);
      return {
        ...state,
        runState: "running",
        status: `Импорт: ${title}, ${filterLabel(state.mediaFilter)}`,
        progress: initialProgress(action.now),
        activeStagingPath: "",
        iphoneConnectionLost: false,
        counts: EMPTY_COUNTS,
        summary: null,
        notice: null,
        stagingError: "",
        runLogStart: state.logAdded,
        ...logged(state, `Запущен импорт: ${title}`),
      };
    }
    case "stopping":
      return {
        ...state,
        runState: "stopping",
        status: "Останавливаю импорт",
        ...logged(state, "Останавливаю импорт..."),
      };
    case "lines":
      return applyLines(state, action.lines, action.now);
    case "finished": {
      const end = runEnd(action.result);
      const progress = { ...state.progress };
      if (end.percent !== undefined) progress.percent = end.percent;
      if (end.etaLabel !== undefined) progress.etaLabel = end.etaLabel;
      return {
        ...state,
        runState: end.runState,
        status: end.status,
        progress,
        iphoneConnectionLost: end.iphoneConnectionLost ?? false,
        summary: end.runState === "done" ? summaryCard(state.counts, state.sourceMode === "folder") : null,
        notice: end.notice ?? null,
        ...(end.logLine === undefined || loggedInRun(state.log, state.logAdded, state.runLogStart, end.logLine)
          ? {}
          : logged(state, end.logLine)),
        historyRequests: state.historyRequests + 1,
        stagingRequests: state.stagingRequests + (end.reloadStaging ? 1 : 0),
        archiveRequests: state.archiveRequests + (end.reloadArchive ? 1 : 0),
      };
    }
    case "history":
      return { ...state, history: action.sessions, historyError: action.error };
    case "stagingLoading":
      return { ...state, stagingLoading: true };
    case "staging":
      return { ...state, staging: action.items, stagingError: action.error, stagingLoading: false };
  }
}
