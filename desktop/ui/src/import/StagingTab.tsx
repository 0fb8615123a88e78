import { FolderClock } from "lucide-react";

import type { TempStagingItem } from "../bridge";
import { EmptyState } from "../frame/EmptyState";
import { formatSize } from "../model/format";
import { stagingTimeLabel } from "../model/staging";
import { Figure } from "./Figure";

interface StagingTabProps {
  items: TempStagingItem[];
  error: string;
  loading: boolean;
}

// Unfinished phone downloads still waiting in staging folders.
export function StagingTab({ items, error, loading }: StagingTabProps) {
  if (error) return <EmptyState title="Временные файлы не открылись" text={error} />;
  if (items.length === 0) {
    return loading ? (
      <EmptyState title="Проверяю временные файлы" text="Смотрю staging-папки незавершённых переносов." />
    ) : (
      <EmptyState title="Временных файлов нет" text="Нет незавершённых переносов." />
    );
  }
  return (
    <ul className="list" aria-label="Временные файлы">
      {items.map((item) => (
        <li key={item.path} className="list-row staging-row">
          <FolderClock size={18} aria-hidden="true" className="row-icon" />
          <span className="row-main">
            <span className="row-title">
              {item.source} · {item.files} файлов
            </span>
            <span className="row-caption path" title={item.path}>
              {item.path}
            </span>
          </span>
          <span className="figures">
            <Figure value={formatSize(item.size)} label="размер" />
            <Figure value={stagingTimeLabel(item.modifiedMs)} label="обновлено" />
          </span>
        </li>
      ))}
    </ul>
  );
}
