import { RotateCw } from "lucide-react";

import { formatSize } from "../model/format";
import { sameFolder } from "../model/paths";
import { isBusy } from "../model/runEnd";
import type { TourTarget } from "../tour/tourSteps";
import { HistoryTab } from "./HistoryTab";
import type { ImportState, ImportTab } from "./importState";
import { IphoneConnectionNotice } from "./IphoneRepairAction";
import { ProgressBar } from "./ProgressBar";
import { StagingTab } from "./StagingTab";
import type { ImportRun } from "./useImportRun";

const TABS: readonly { id: ImportTab; title: string }[] = [
  { id: "import", title: "Импорт" },
  { id: "history", title: "История" },
  { id: "temp", title: "Временные файлы" },
];

interface Tile {
  label: string;
  value: string;
  detail: string;
}

// The four figures under the progress bar.
export function activityTiles(state: ImportState): Tile[] {
  const { progress } = state;
  const busy = isBusy(state.runState);
  const downloading = state.activeStagingPath !== "" && busy && (progress.downloadedCount > 0 || progress.activeBytes > 0);
  const staged = state.activeStagingPath
    ? state.staging.find((item) => sameFolder(item.path, state.activeStagingPath))
    : undefined;
  return [
    { label: "Скачано", value: progress.downloadedLabel, detail: downloading ? "новые файлы" : progress.sizeLabel },
    staged
      ? { label: "Временная папка", value: `${staged.files} (${formatSize(staged.size)})`, detail: "на диске" }
      : { label: "Временная папка", value: progress.skippedLabel, detail: "временные файлы" },
    { label: "Файлы", value: progress.filesLabel, detail: progress.etaLabel },
    { label: "Скорость", value: progress.speedLabel, detail: "в секунду" },
  ];
}

interface ActivityPanelProps {
  run: ImportRun;
  highlight: TourTarget | null;
}

// What is happening: status, progress, figures, and the log, history and staging tabs.
export function ActivityPanel({ run, highlight }: ActivityPanelProps) {
  const { state, dispatch } = run;
  const { progress } = state;
  const scanning = state.runState === "running" && progress.totalFiles === 0 && progress.etaLabel === "сканирование";
  const busy = isBusy(state.runState);

  return (
    <section
      className={highlight === "progress" ? "card activity-panel tour-highlight" : "card activity-panel"}
      aria-label="Ход импорта"
      data-tour="progress"
    >
      <header className="activity-head">
        <div className="activity-titles">
          <span className="eyebrow">Ход импорта</span>
          <h2 className="section-title status-line" data-testid="import-status" title={state.status}>
            {state.status}
          </h2>
        </div>
        <button type="button" className="icon-button" title="Обновить состояние" aria-label="Обновить состояние" onClick={run.refresh}>
          <RotateCw size={18} aria-hidden="true" />
        </button>
      </header>

      <ProgressBar percent={progress.percent} indeterminate={scanning} />

      <div className="tiles">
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

      {state.sourceMode === "iphone" && state.iphoneConnectionLost && (
        <IphoneConnectionNotice repair={run.iphoneRepair} disabled={busy} />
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

      <div className="tab-panel" id="activity-tab-panel" role="tabpanel" aria-labelledby={`tab-${state.tab}`}>
        {state.tab === "import" && (
          <ol className="log" aria-label="Журнал импорта" data-testid="import-log">
            {state.log.map((line, index) => (
              <li key={state.logAdded - index} className="log-line">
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
