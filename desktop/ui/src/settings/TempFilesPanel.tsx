import { useCallback, useEffect, useRef, useState } from "react";

import { invoke, type TempStagingItem } from "../bridge";
import { StagingRow } from "../import/StagingTab";
import { errorText } from "../model/errorText";
import { formatSize } from "../model/format";
import { countOf, FILES, FOLDERS } from "../model/plural";
import { PrefRow, SettingsPanel } from "./SettingsPanel";

type Clearing =
  | { kind: "idle"; result: string }
  | { kind: "confirm" }
  | { kind: "clearing" }
  | { kind: "failed"; text: string };

// «Временные файлы»: the archive's staging folders of unfinished phone downloads, and
// «Очистить», which removes them through the backend after a confirmation.
export function TempFilesPanel({ archivePath, busy }: { archivePath: string; busy: boolean }) {
  const [items, setItems] = useState<TempStagingItem[]>([]);
  const [listError, setListError] = useState("");
  const [clearing, setClearing] = useState<Clearing>({ kind: "idle", result: "" });
  const call = useRef(0);

  const list = useCallback(() => {
    const number = ++call.current;
    const show = (answer: TempStagingItem[], error: string) => {
      if (number !== call.current) return;
      setItems(answer);
      setListError(error);
    };
    invoke<TempStagingItem[]>("list_temp_staging", { archivePath }).then(
      (answer) => show(answer, ""),
      (error) => show([], errorText(error)),
    );
  }, [archivePath]);
  useEffect(list, [list]);

  const clear = () => {
    setClearing({ kind: "clearing" });
    invoke<string>("clear_staging", { archivePath }).then(
      (summary) => {
        setClearing({ kind: "idle", result: String(summary ?? "").trim() || "Временные файлы удалены." });
        list();
      },
      (error) => {
        setClearing({ kind: "failed", text: errorText(error) });
        list();
      },
    );
  };

  const files = items.reduce((sum, item) => sum + item.files, 0);
  const size = items.reduce((sum, item) => sum + item.size, 0);
  const summary =
    items.length === 0
      ? "Временных файлов нет"
      : `${countOf(items.length, FOLDERS)}, ${countOf(files, FILES)}, ${formatSize(size)}`;
  const now = Date.now();

  return (
    <SettingsPanel
      title="Временные файлы"
      description="Файлы незавершённых переносов с телефонов. Следующий импорт продолжит с них; удалять их стоит, только если перенос не нужен."
    >
      <PrefRow
        title="Папки переносов"
        subtitle={
          <span data-testid="staging-summary" role="status">
            {listError || (clearing.kind === "idle" && clearing.result) || summary}
          </span>
        }
      >
        <button
          type="button"
          className="button destructive"
          disabled={items.length === 0 || busy || clearing.kind === "clearing" || !archivePath}
          onClick={() => setClearing({ kind: "confirm" })}
        >
          {clearing.kind === "clearing" ? "Очищаю..." : "Очистить"}
        </button>
      </PrefRow>
      {clearing.kind === "failed" && (
        <div className="pref-row wide">
          <p className="panel-text error-text">{clearing.text}</p>
        </div>
      )}
      {items.length > 0 && (
        <ul className="list pref-list" aria-label="Папки временных файлов">
          {items.map((item) => (
            <StagingRow key={item.path} item={item} now={now} />
          ))}
        </ul>
      )}
      {clearing.kind === "confirm" && (
        <ClearDialog
          what={summary}
          onConfirm={clear}
          onClose={() => setClearing({ kind: "idle", result: "" })}
        />
      )}
    </SettingsPanel>
  );
}

function ClearDialog({ what, onConfirm, onClose }: { what: string; onConfirm(): void; onClose(): void }) {
  // Focus starts on «Отмена», so Enter alone never deletes.
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div className="dialog-layer" onKeyDown={(event) => event.key === "Escape" && onClose()}>
      <div className="card dialog" role="dialog" aria-modal="true" aria-labelledby="clear-dialog-title">
        <h2 className="panel-title" id="clear-dialog-title">
          Удалить временные файлы?
        </h2>
        <p className="panel-text">
          {what}. Незавершённые переносы начнутся заново; файлы, уже разложенные по архиву, останутся на месте.
        </p>
        <div className="dialog-buttons">
          <button type="button" className="button" ref={cancel} onClick={onClose}>
            Отмена
          </button>
          <button type="button" className="button destructive" onClick={onConfirm}>
            Удалить
          </button>
        </div>
      </div>
    </div>
  );
}
