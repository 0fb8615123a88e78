import { useEffect, useRef, useState } from "react";

import { invoke, listen, type UnlistenFn } from "../bridge";
import { ProgressBar } from "../import/ProgressBar";
import { errorText } from "../model/errorText";
import { countOf, FILES } from "../model/plural";
import { FINDING_LABELS, pathInArchive, type VerifyProgressEvent, type VerifyResult } from "../model/undo";
import { RepairActions, RepairOutcome, type RepairAnswer } from "./RepairActions";
import { PrefRow, SettingsPanel } from "./SettingsPanel";

type Check =
  | { kind: "idle" }
  | { kind: "running"; done: number; total: number; adopting: boolean }
  | { kind: "done"; result: VerifyResult }
  | { kind: "failed"; text: string };

// "Проверка архива": every file the journal lists re-read and compared with its fingerprint,
// the archive walked for photos the journal does not know, and those adopted on request.
export function ArchiveCheckPanel({ archivePath }: { archivePath: string }) {
  const [check, setCheck] = useState<Check>({ kind: "idle" });
  // The last repair's answer, shown over the check that followed it.
  const [repaired, setRepaired] = useState<RepairAnswer | null>(null);
  const stopListening = useRef<UnlistenFn | null>(null);
  useEffect(() => () => stopListening.current?.(), []);

  const run = async (adopt: boolean) => {
    setCheck({ kind: "running", done: 0, total: 0, adopting: adopt });
    stopListening.current?.();
    stopListening.current = await listen<VerifyProgressEvent>("verify-progress", ({ payload }) =>
      setCheck((now) => (now.kind === "running" ? { ...now, done: payload.done, total: payload.total } : now)),
    ).catch(() => null);
    try {
      const result = await invoke<VerifyResult>("verify_archive", { archivePath, adoptUntracked: adopt });
      setCheck({ kind: "done", result });
    } catch (error) {
      setCheck({ kind: "failed", text: errorText(error) });
    } finally {
      stopListening.current?.();
      stopListening.current = null;
    }
  };

  const running = check.kind === "running";
  const result = check.kind === "done" ? check.result : null;
  // Once adopted, what is still untracked could not be read: asking again would not help.
  const adoptable = result && result.adopted + result.found_moved === 0 ? result.untracked : 0;

  return (
    <SettingsPanel
      title="Проверка архива"
      description="Сверяет каждый файл архива с журналом импорта: на месте ли он и не изменился ли."
    >
      <PrefRow
        title="Проверить архив"
        subtitle={
          running ? (
            <span data-testid="verify-status">
              {check.adopting ? "Записываю файлы в журнал..." : `Проверено ${check.done} из ${check.total} файлов`}
            </span>
          ) : (
            "Файлы перечитываются целиком: на большом архиве это займёт время"
          )
        }
      >
        {adoptable > 0 && (
          <button type="button" className="button" disabled={running} onClick={() => run(true)}>
            Записать в журнал: {adoptable}
          </button>
        )}
        <button
          type="button"
          className="button primary"
          disabled={running || !archivePath}
          onClick={() => {
            setRepaired(null);
            void run(false);
          }}
        >
          {running ? "Проверяю..." : "Проверить архив"}
        </button>
      </PrefRow>
      {running && (
        <div className="pref-row wide">
          <ProgressBar
            percent={check.total > 0 ? (check.done / check.total) * 100 : 0}
            indeterminate={check.total === 0}
            label="Прогресс проверки"
          />
        </div>
      )}
      {check.kind === "failed" && (
        <div className="pref-row wide">
          <p className="panel-text error-text">{check.text}</p>
        </div>
      )}
      {repaired && (
        <div className="pref-row wide">
          <RepairOutcome answer={repaired} />
        </div>
      )}
      {result && (
        <div className="pref-row wide">
          <VerifySummary result={result} archivePath={archivePath} />
          {result.missing + result.changed > 0 && (
            <RepairActions
              archivePath={archivePath}
              onRepaired={(answer) => {
                setRepaired(answer);
                void run(false);
              }}
            />
          )}
        </div>
      )}
    </SettingsPanel>
  );
}

function VerifySummary({ result, archivePath }: { result: VerifyResult; archivePath: string }) {
  const settled = [
    result.adopted > 0 && `Записано в журнал: ${result.adopted}.`,
    result.found_moved > 0 && `Найдено на новом месте: ${result.found_moved}.`,
  ].filter(Boolean);
  return (
    <div data-testid="verify-result">
      <p className="panel-text">
        {result.findings.length === 0
          ? result.checked === 1
            ? "Архив в порядке: файл на месте и не изменён."
            : `Архив в порядке: все ${countOf(result.checked, FILES)} на месте и не изменены.`
          : `Проверено файлов: ${result.checked}, в порядке: ${result.intact}. Изменено: ${result.changed}, пропало: ${result.missing}, нет в журнале: ${result.untracked}.`}
        {settled.length > 0 && ` ${settled.join(" ")}`}
      </p>
      {result.findings.length > 0 && (
        <ul className="findings" aria-label="Найденные расхождения">
          {result.findings.map((finding) => (
            <li key={`${finding.kind}:${finding.path}`} className={`finding finding-${finding.kind}`}>
              <span className="finding-kind">{FINDING_LABELS[finding.kind] ?? finding.kind}</span>
              <span className="row-caption path" title={finding.detail ? `${finding.path}: ${finding.detail}` : finding.path}>
                {pathInArchive(finding.path, archivePath)}
              </span>
            </li>
          ))}
        </ul>
      )}
      {result.more > 0 && <p className="panel-text">И ещё {result.more}.</p>}
    </div>
  );
}
