import { archivePlaceholder, sourcePlaceholder } from "../frame/archivePath";
import { PathField } from "../frame/PathField";
import { radioGroupKeyDown } from "../frame/radioKeys";
import type { Frame } from "../frame/useFrame";
import { isBusy } from "../model/runEnd";
import type { TourTarget } from "../tour/tourSteps";
import { BackupNote } from "./BackupNote";
import { FILTERS, SOURCES, sourceTitle } from "./importChoices";
import { IphoneRepairQuietAction } from "./IphoneRepairAction";
import type { ImportRun } from "./useImportRun";

interface SetupPanelProps {
  run: ImportRun;
  frame: Frame;
  highlight: TourTarget | null;
}

const ring = (on: boolean) => (on ? " tour-highlight" : "");

// Where from, where to, what and how: the left panel of the import screen.
export function SetupPanel({ run, frame, highlight }: SetupPanelProps) {
  const { state, dispatch } = run;
  const folderMode = state.sourceMode === "folder";
  const device = !folderMode;
  const busy = isBusy(state.runState);

  return (
    <section className="card setup-panel" aria-label="Настройки импорта">
      <div className="setup-body">
        <header className="panel-heading">
          <h2 className="section-title">Откуда импортируем</h2>
          <p className="section-subtitle">Папка на диске, iPhone или Android</p>
        </header>

        <div
          className={"source-cards" + ring(highlight === "source")}
          data-tour="source"
          role="radiogroup"
          aria-label="Источник"
          onKeyDown={(event) =>
            radioGroupKeyDown(event, SOURCES.map((source) => source.mode), state.sourceMode, (mode) => dispatch({ type: "source", mode }))
          }
        >
          {SOURCES.map((source) => {
            const Icon = source.icon;
            const selected = source.mode === state.sourceMode;
            return (
              <button
                key={source.mode}
                type="button"
                role="radio"
                aria-checked={selected}
                tabIndex={selected ? 0 : -1}
                className={selected ? "source-card selected" : "source-card"}
                onClick={() => dispatch({ type: "source", mode: source.mode })}
              >
                <Icon size={20} aria-hidden="true" className="source-icon" />
                <span className="source-title">{source.title}</span>
                <span className="source-caption">{source.caption}</span>
              </button>
            );
          })}
        </div>

        <div className="field">
          <label className="field-label" htmlFor="source-path">
            Папка источника
          </label>
          <div className="field-row">
            <input
              id="source-path"
              className="input"
              value={state.sourcePath}
              disabled={!folderMode}
              placeholder={folderMode ? sourcePlaceholder(frame.defaultArchivePath) : sourceTitle(state.sourceMode)}
              spellCheck={false}
              onChange={(event) => dispatch({ type: "sourcePath", path: event.target.value })}
            />
            <button
              type="button"
              className="button"
              title="Выбрать папку источника"
              disabled={!folderMode}
              onClick={run.chooseSource}
            >
              Выбрать
            </button>
          </div>
          {/* The notice over the log takes the repair over after a failure; its place stays, so the
              form below does not move. */}
          {state.sourceMode === "iphone" &&
            (state.iphoneConnectionLost ? (
              <div className="repair-quiet" aria-hidden="true" />
            ) : (
              <IphoneRepairQuietAction repair={run.iphoneRepair} disabled={busy} />
            ))}
        </div>

        <div className={"field" + ring(highlight === "archive-folder")} data-tour="archive-folder">
          <label className="field-label" htmlFor="archive-path">
            Архив
          </label>
          <div className="field-row archive-row">
            <PathField
              id="archive-path"
              data-testid="archive-path"
              path={frame.archivePath}
              placeholder={archivePlaceholder(frame.defaultArchivePath)}
              onPathChange={frame.setArchivePath}
            />
            <button type="button" className="button" title="Выбрать папку архива" onClick={() => void frame.chooseArchive()}>
              Выбрать
            </button>
            <button
              type="button"
              className="button"
              title="Открыть папку архива"
              disabled={!frame.archivePath}
              onClick={run.openArchive}
            >
              Открыть
            </button>
          </div>
          <BackupNote />
        </div>

        <div className="field">
          <span className="field-label" id="filter-label">
            Импортировать
          </span>
          <div
            className="segmented"
            role="radiogroup"
            aria-labelledby="filter-label"
            onKeyDown={(event) =>
              radioGroupKeyDown(event, FILTERS.map((filter) => filter.value), state.mediaFilter, (filter) => dispatch({ type: "filter", filter }))
            }
          >
            {FILTERS.map((filter) => (
              <button
                key={filter.value}
                type="button"
                role="radio"
                aria-checked={filter.value === state.mediaFilter}
                tabIndex={filter.value === state.mediaFilter ? 0 : -1}
                className={filter.value === state.mediaFilter ? "segment selected" : "segment"}
                onClick={() => dispatch({ type: "filter", filter: filter.value })}
              >
                {filter.label}
              </button>
            ))}
          </div>
        </div>

        <div className="checks">
          <Check
            label="Конвертировать HEIC в JPG"
            hint="Оригиналы HEIC в архиве заменяются файлами JPG."
            checked={state.convertHeicToJpeg}
            onChange={(value) => dispatch({ type: "option", option: "convertHeicToJpeg", value })}
          />
          <Check
            label="Перемещать, а не копировать"
            checked={state.moveFiles}
            onChange={(value) => dispatch({ type: "option", option: "moveFiles", value })}
          />
          {device && (
            <Check
              label="Полная проверка устройства"
              hint="Обычно НОЛИКА пропускает уже импортированные файлы. Включите, если нужно заново проверить телефон целиком."
              checked={state.fullDeviceCheck}
              onChange={(value) => dispatch({ type: "option", option: "fullDeviceCheck", value })}
            />
          )}
        </div>
      </div>

      <footer className="setup-actions">
        <button type="button" className="button primary wide" disabled={busy} onClick={run.start}>
          Импортировать
        </button>
        <button type="button" className="button wide" disabled={state.runState !== "running"} onClick={run.stop}>
          Остановить
        </button>
      </footer>
    </section>
  );
}

interface CheckProps {
  label: string;
  hint?: string;
  checked: boolean;
  onChange(value: boolean): void;
}

function Check({ label, hint, checked, onChange }: CheckProps) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span className="check-text">
        <span className="check-label">{label}</span>
        {hint && <span className="check-hint">{hint}</span>}
      </span>
    </label>
  );
}
