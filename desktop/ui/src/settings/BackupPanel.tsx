import { useEffect, useRef, useState } from "react";

import { invoke, listen, openFolderDialog, type UnlistenFn } from "../bridge";
import { PathField } from "../frame/PathField";
import { ProgressBar } from "../import/ProgressBar";
import { errorText } from "../model/errorText";
import "./backup.css";
import { useBackupSettings } from "./backupSettings";
import { PrefRow, SettingsPanel } from "./SettingsPanel";

interface BackupProgressEvent {
  done: number;
  total: number;
  line: string;
}

interface BackupAnswer {
  complete: boolean;
  summary: string;
}

type Update =
  | { kind: "idle" }
  | { kind: "running"; done: number; total: number }
  | { kind: "done"; answer: BackupAnswer }
  | { kind: "failed"; text: string };

// "Резервная копия": a second archive on another disk, filled during every import when asked
// to, and brought up to date by hand.
export function BackupPanel({ archivePath, busy }: { archivePath: string; busy: boolean }) {
  const [settings, change] = useBackupSettings();
  const [update, setUpdate] = useState<Update>({ kind: "idle" });
  const stopListening = useRef<UnlistenFn | null>(null);
  useEffect(() => () => stopListening.current?.(), []);
  const folder = settings.folder.trim();
  const running = update.kind === "running";

  const choose = async () => {
    const path = await openFolderDialog({ title: "Выберите папку резервной копии" }).catch(() => null);
    if (path) change({ folder: path });
  };

  const run = async () => {
    setUpdate({ kind: "running", done: 0, total: 0 });
    stopListening.current?.();
    stopListening.current = await listen<BackupProgressEvent>("backup-progress", ({ payload }) =>
      setUpdate((now) => (now.kind === "running" ? { kind: "running", done: payload.done, total: payload.total } : now)),
    ).catch(() => null);
    try {
      const problem = await invoke<string | null>("check_backup_folder", { path: folder });
      if (problem) throw problem;
      const answer = await invoke<BackupAnswer>("update_backup", { archivePath, backupPath: folder });
      if (answer.complete) change({ lastUpdate: Date.now() });
      setUpdate({ kind: "done", answer });
    } catch (error) {
      setUpdate({ kind: "failed", text: errorText(error) });
    } finally {
      stopListening.current?.();
      stopListening.current = null;
    }
  };

  return (
    <SettingsPanel
      title="Резервная копия"
      description="Вторая копия архива на другом диске: полный архив со своим журналом, его можно открыть и проверить."
    >
      <PrefRow title="Папка" wide>
        <PathField
          aria-label="Папка резервной копии"
          path={settings.folder}
          placeholder="Например, /media/диск/Сорвена"
          onPathChange={(folder) => change({ folder })}
        />
        <button type="button" className="button" onClick={() => void choose()}>
          Выбрать…
        </button>
      </PrefRow>
      <PrefRow title="Копировать при каждом импорте" subtitle="Каждый новый файл сразу попадает и в резервную копию">
        <button
          type="button"
          role="switch"
          className="switch"
          aria-label="Копировать при каждом импорте"
          aria-checked={settings.everyImport}
          disabled={!folder}
          onClick={() => change({ everyImport: !settings.everyImport })}
        />
      </PrefRow>
      <PrefRow
        title="Обновить резервную копию"
        subtitle={
          <span data-testid="backup-status">
            {running
              ? `Скопировано ${update.done} из ${update.total} файлов`
              : settings.lastUpdate
                ? `Последнее обновление: ${new Date(settings.lastUpdate).toLocaleString("ru-RU")}`
                : "Ещё не обновлялась"}
          </span>
        }
      >
        <button
          type="button"
          className="button primary"
          disabled={running || busy || !folder || !archivePath}
          onClick={() => void run()}
        >
          {running ? "Обновляю..." : "Обновить резервную копию"}
        </button>
      </PrefRow>
      {running && (
        <div className="pref-row wide">
          <ProgressBar
            percent={update.total > 0 ? (update.done / update.total) * 100 : 0}
            indeterminate={update.total === 0}
            label="Прогресс резервного копирования"
          />
        </div>
      )}
      {update.kind === "failed" && (
        <div className="pref-row wide">
          <p className="panel-text error-text">{update.text}</p>
        </div>
      )}
      {update.kind === "done" && (
        <div className="pref-row wide">
          <pre className="panel-text" data-testid="backup-result">
            {update.answer.summary}
          </pre>
        </div>
      )}
    </SettingsPanel>
  );
}
