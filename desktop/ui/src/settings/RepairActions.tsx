import { useState } from "react";

import { invoke, openFolderDialog } from "../bridge";
import { errorText } from "../model/errorText";
import { countOf, FILES } from "../model/plural";
import { useBackupSettings } from "./backupSettings";

export interface RepairAnswer {
  complete: boolean;
  summary: string;
  restored: string[];
  notFound: string[];
}

type Repair = { kind: "idle" } | { kind: "running" } | { kind: "failed"; text: string };

// After a check that found missing or changed files: take them back from the backup or from any
// folder that holds them. The answer goes to `onRepaired`, which checks the archive again and
// keeps showing it (RepairOutcome).
export function RepairActions({ archivePath, onRepaired }: { archivePath: string; onRepaired(answer: RepairAnswer): void }) {
  const [settings] = useBackupSettings();
  const [repair, setRepair] = useState<Repair>({ kind: "idle" });
  const backup = settings.folder.trim();

  const run = async (from: string) => {
    setRepair({ kind: "running" });
    try {
      const answer = await invoke<RepairAnswer>("repair_archive", { archivePath, fromPath: from });
      setRepair({ kind: "idle" });
      onRepaired(answer);
    } catch (error) {
      setRepair({ kind: "failed", text: errorText(error) });
    }
  };
  const fromFolder = async () => {
    const path = await openFolderDialog({ title: "Выберите папку, где могут быть эти файлы" }).catch(() => null);
    if (path) await run(path);
  };
  const running = repair.kind === "running";

  return (
    <div className="repair-actions" data-testid="repair-actions">
      <div className="pref-row-control">
        {backup && (
          <button type="button" className="button primary" disabled={running} onClick={() => void run(backup)}>
            Восстановить из резервной копии
          </button>
        )}
        <button type="button" className="button" disabled={running} onClick={() => void fromFolder()}>
          Восстановить из папки…
        </button>
      </div>
      {running && <p className="panel-text">Ищу и восстанавливаю файлы...</p>}
      {repair.kind === "failed" && <p className="panel-text error-text">{repair.text}</p>}
    </div>
  );
}

// What a repair brought back and what is still missing.
export function RepairOutcome({ answer }: { answer: RepairAnswer }) {
  return (
    <div data-testid="repair-result">
      <p className="panel-text">
        Восстановлено: {countOf(answer.restored.length, FILES)}.
        {answer.notFound.length > 0
          ? ` Всё ещё нет целой копии: ${countOf(answer.notFound.length, FILES)}.`
          : " Все пропавшие и изменённые файлы снова на месте."}
      </p>
      {answer.notFound.length > 0 && (
        <ul className="findings" aria-label="Не найдено">
          {answer.notFound.map((path) => (
            <li key={path} className="finding finding-missing">
              <span className="row-caption path">{path}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
