import type { ReactNode } from "react";

import { russianDateTime } from "../model/dates";
import { sourceLabel, statusLabel, type HistorySession } from "../model/history";
import { Figure } from "./Figure";

// One session of the import history. Actions on a session belong at the end of the row.
export function HistoryRow({ session, action }: { session: HistorySession; action?: ReactNode }) {
  return (
    <li className="list-row history-row">
      <span className={`badge status-${session.status}`}>{statusLabel(session.status)}</span>
      <span className="row-main">
        <span className="row-title" title={session.source_path || undefined}>
          {sourceLabel(session)}
        </span>
        <span className="row-caption">
          {russianDateTime(session.started_at)}
          {session.backup_missing ? ` · без резервной копии: ${session.backup_missing}` : ""}
        </span>
      </span>
      <span className="figures">
        <Figure value={session.imported} label="импорт" />
        <Figure value={session.new_files} label="новых" />
        <Figure value={session.duplicates} label="дубли" />
      </span>
      {action}
    </li>
  );
}
