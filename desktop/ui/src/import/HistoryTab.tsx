import { EmptyState } from "../frame/EmptyState";
import type { HistorySession } from "../model/history";
import { canUndo } from "../model/undo";
import { HistoryRow } from "./HistoryRow";
import { ReceiptAction } from "./ReceiptAction";
import { UndoImportAction } from "./UndoImportAction";

interface HistoryTabProps {
  sessions: HistorySession[];
  error: string;
  archivePath: string;
  // An import is running: no session is undone meanwhile.
  busy: boolean;
  // The undo's result, said in the status line.
  onUndone(status: string): void;
}

export function HistoryTab({ sessions, error, archivePath, busy, onUndone }: HistoryTabProps) {
  if (error) return <EmptyState title="История не открылась" text={error} />;
  if (sessions.length === 0) {
    return <EmptyState title="История пока пустая" text="Импорты, сделанные в этом приложении, появятся здесь после первого переноса." />;
  }
  return (
    <ul className="list" aria-label="История импорта">
      {sessions.map((session, index) => (
        <HistoryRow
          key={session.id ?? index}
          session={session}
          action={
            <>
              {canUndo(session) && (
                <UndoImportAction archivePath={archivePath} session={session} disabled={busy} onUndone={onUndone} />
              )}
              {session.status !== "running" && <ReceiptAction archivePath={archivePath} session={session} />}
            </>
          }
        />
      ))}
    </ul>
  );
}
