import { Undo2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { invoke } from "../bridge";
import { errorText } from "../model/errorText";
import type { HistorySession } from "../model/history";
import { KEPT_REASONS, pathInArchive, undoDoneText, undoPlanLines, undoSubject, type UndoResult } from "../model/undo";

type Step =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "confirm"; plan: UndoResult }
  | { kind: "undoing"; plan: UndoResult }
  | { kind: "failed"; text: string };

interface UndoImportActionProps {
  archivePath: string;
  session: HistorySession;
  disabled: boolean;
  onUndone(status: string): void;
}

// "Отменить импорт" on one history row: a dry run first, whose counts the confirmation dialog
// shows; only "Отменить импорт" in the dialog changes anything.
export function UndoImportAction({ archivePath, session, disabled, onUndone }: UndoImportActionProps) {
  const [step, setStep] = useState<Step>({ kind: "idle" });
  const args = { archivePath, sessionId: session.id };

  const check = () => {
    setStep({ kind: "checking" });
    invoke<UndoResult>("undo_import", { ...args, dryRun: true }).then(
      (plan) => setStep({ kind: "confirm", plan }),
      (error) => setStep({ kind: "failed", text: errorText(error) }),
    );
  };
  const undo = (plan: UndoResult) => {
    setStep({ kind: "undoing", plan });
    invoke<UndoResult>("undo_import", { ...args, dryRun: false }).then(
      (result) => {
        setStep({ kind: "idle" });
        onUndone(undoDoneText(result));
      },
      (error) => setStep({ kind: "failed", text: errorText(error) }),
    );
  };
  const close = () => setStep({ kind: "idle" });

  return (
    <>
      <button
        type="button"
        className="button row-action"
        disabled={disabled || step.kind !== "idle"}
        onClick={check}
        title="Убрать из архива файлы этого импорта"
      >
        <Undo2 size={16} aria-hidden="true" />
        {step.kind === "checking" ? "Проверяю..." : "Отменить импорт"}
      </button>
      {(step.kind === "confirm" || step.kind === "undoing" || step.kind === "failed") && (
        <UndoDialog step={step} subject={undoSubject(session)} archivePath={archivePath} onConfirm={undo} onClose={close} />
      )}
    </>
  );
}

function UndoDialog({
  step,
  subject,
  archivePath,
  onConfirm,
  onClose,
}: {
  step: Extract<Step, { kind: "confirm" | "undoing" | "failed" }>;
  subject: string;
  // The kept files are named below it.
  archivePath: string;
  onConfirm(plan: UndoResult): void;
  onClose(): void;
}) {
  // Focus starts on «Отмена», so Enter alone never undoes.
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (step.kind !== "undoing") closeButton.current?.focus();
  }, [step.kind]);
  const busy = step.kind === "undoing";
  const keyDown = (event: React.KeyboardEvent) => {
    if (event.key === "Escape" && !busy) onClose();
  };

  return (
    <div className="dialog-layer" onKeyDown={keyDown}>
      <div className="card dialog" role="dialog" aria-modal="true" aria-labelledby="undo-dialog-title">
        <h2 className="panel-title" id="undo-dialog-title">
          Отменить импорт?
        </h2>
        <p className="panel-text dialog-subject" data-testid="undo-subject">
          {subject}
        </p>
        {step.kind === "failed" ? (
          <p className="panel-text error-text">{step.text}</p>
        ) : (
          <>
            <ul className="dialog-lines" data-testid="undo-plan">
              {undoPlanLines(step.plan).map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            {step.plan.kept_files.length > 0 && (
              <ul className="dialog-files" aria-label="Останутся в архиве">
                {step.plan.kept_files.slice(0, 5).map((file) => (
                  <li key={file.path} className="dialog-file" title={file.path}>
                    <span className="path">{pathInArchive(file.path, archivePath)}</span>:{" "}
                    {KEPT_REASONS[file.reason] ?? file.reason}
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
        <div className="dialog-buttons">
          <button type="button" className="button" ref={closeButton} disabled={busy} onClick={onClose}>
            {step.kind === "failed" ? "Закрыть" : "Отмена"}
          </button>
          {step.kind !== "failed" && (
            <button
              type="button"
              className="button destructive"
              disabled={busy}
              onClick={() => onConfirm(step.plan)}
            >
              {busy ? "Отменяю..." : "Отменить импорт"}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
