import { RotateCw } from "lucide-react";
import { useEffect, useLayoutEffect, useRef } from "react";

import { isBusy } from "../model/runEnd";
import type { TourTarget } from "../tour/tourSteps";
import { activityTiles } from "./activityTiles";
import { HistoryTab } from "./HistoryTab";
import type { ImportTab } from "./importState";
import { ProgressBar } from "./ProgressBar";
import { RunNotice } from "./RunNotice";
import { LatestPhoneReceipt } from "./ReceiptCard";
import { RunSummaryCard } from "./RunSummaryCard";
import { StagingTab } from "./StagingTab";
import type { ImportRun } from "./useImportRun";

const TABS: readonly { id: ImportTab; title: string }[] = [
  { id: "import", title: "Импорт" },
  { id: "history", title: "История" },
  { id: "temp", title: "Временные файлы" },
];

// Within this distance of its end the log counts as followed: new lines scroll it along.
const FOLLOW_PX = 32;

interface ActivityPanelProps {
  run: ImportRun;
  highlight: TourTarget | null;
}

// What is happening: the status, then the progress with its figures (or, after a run, the
// summary card or the failure notice), and the log, history and staging tabs.
export function ActivityPanel({ run, highlight }: ActivityPanelProps) {
  const { state, dispatch } = run;
  const { progress } = state;
  const scanning = state.runState === "running" && progress.totalFiles === 0 && progress.etaLabel === "сканирование";
  const busy = isBusy(state.runState);
  const summary = state.runState === "done" ? state.summary : null;
  const notice = state.runState === "blocked" ? state.notice : null;
  const phone = state.sourceMode !== "folder";
  const retry = notice && (phone || state.status === "Архив занят") ? run.start : null;

  // The log follows its end while the user has not scrolled up to read; a new run follows it
  // again, and so does a panel that changed size (the summary or the notice came or went).
  const panel = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const toEnd = () => {
    const node = panel.current;
    if (node && following.current) node.scrollTop = node.scrollHeight;
  };
  useLayoutEffect(() => {
    following.current = true;
  }, [state.runLogStart]);
  useLayoutEffect(toEnd, [state.logAdded, state.tab, state.runLogStart, summary, notice]);
  useEffect(() => {
    const node = panel.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(toEnd);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  const onScroll = () => {
    const node = panel.current;
    if (node) following.current = node.scrollHeight - node.scrollTop - node.clientHeight <= FOLLOW_PX;
  };

  return (
    <section
      className={highlight === "progress" ? "card activity-panel tour-highlight" : "card activity-panel"}
      aria-label="Ход импорта"
      data-tour="progress"
    >
      <header className="activity-head">
        <div className="activity-titles">
          <h2 className="section-title status-line" data-testid="import-status" title={state.status}>
            {state.status}
          </h2>
          <p className="section-subtitle">Ход импорта</p>
        </div>
        <button type="button" className="icon-button" title="Обновить состояние" aria-label="Обновить состояние" onClick={run.refresh}>
          <RotateCw size={18} aria-hidden="true" />
        </button>
      </header>

      {summary ? (
        <>
          <RunSummaryCard summary={summary} archivePath={run.archivePath} onOpenArchive={run.openArchive} />
          {phone && <LatestPhoneReceipt archivePath={run.archivePath} />}
        </>
      ) : notice ? (
        <RunNotice
          notice={notice}
          iphoneConnectionLost={state.sourceMode === "iphone" && state.iphoneConnectionLost}
          repair={run.iphoneRepair}
          onRetry={retry}
          disabled={busy}
        />
      ) : (
        <>
          <ProgressBar percent={progress.percent} indeterminate={scanning} />
          <div className="tiles" data-count={phone ? 4 : 3}>
            {activityTiles(state).map((tile) => (
              <div key={tile.label} className="tile">
                <span className="tile-label">{tile.label}</span>
                <span className="tile-value" title={tile.value}>
                  {tile.value}
                </span>
                <span className="tile-detail" title={tile.detail}>
                  {tile.detail}
                </span>
              </div>
            ))}
          </div>
        </>
      )}

      <div className="tabs" role="tablist" aria-label="Ход импорта">
        {TABS.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`tab-${tab.id}`}
            aria-selected={state.tab === tab.id}
            aria-controls="activity-tab-panel"
            className={state.tab === tab.id ? "tab selected" : "tab"}
            onClick={() => dispatch({ type: "tab", tab: tab.id })}
          >
            {tab.title}
          </button>
        ))}
      </div>

      <div
        className="tab-panel"
        id="activity-tab-panel"
        role="tabpanel"
        aria-labelledby={`tab-${state.tab}`}
        ref={panel}
        onScroll={onScroll}
      >
        {state.tab === "import" && (
          <ol className="log" aria-label="Журнал импорта" data-testid="import-log">
            {state.log.map((line, index) => (
              <li key={state.logAdded - state.log.length + index} className="log-line">
                {line}
              </li>
            ))}
          </ol>
        )}
        {state.tab === "history" && (
          <HistoryTab
            sessions={state.history}
            error={state.historyError}
            archivePath={run.archivePath}
            busy={busy}
            onUndone={run.afterUndo}
          />
        )}
        {state.tab === "temp" && (
          <StagingTab items={state.staging} error={state.stagingError} loading={state.stagingLoading} />
        )}
      </div>
    </section>
  );
}
