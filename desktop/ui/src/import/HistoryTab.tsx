import { EmptyState } from "../frame/EmptyState";
import type { HistorySession } from "../model/history";
import { HistoryRow } from "./HistoryRow";

export function HistoryTab({ sessions, error }: { sessions: HistorySession[]; error: string }) {
  if (error) return <EmptyState title="История не открылась" text={error} />;
  if (sessions.length === 0) {
    return <EmptyState title="История пока пустая" text="Импорты, сделанные в этом приложении, появятся здесь после первого переноса." />;
  }
  return (
    <ul className="list" aria-label="История импорта">
      {sessions.map((session, index) => (
        <HistoryRow key={session.id ?? index} session={session} />
      ))}
    </ul>
  );
}
