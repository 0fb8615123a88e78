import { FolderClock } from "lucide-react";

import type { TempStagingItem } from "../bridge";
import { EmptyState } from "../frame/EmptyState";
import { ageLabel } from "../model/dates";
import { formatSize } from "../model/format";
import { countOf, FILES } from "../model/plural";
import { Figure } from "./Figure";

interface StagingTabProps {
  items: TempStagingItem[];
  error: string;
  loading: boolean;
}

// One staging folder: its source and files, its path, its size and how long ago it changed.
export function StagingRow({ item, now }: { item: TempStagingItem; now: number }) {
  return (
    <li className="list-row staging-row">
      <FolderClock size={18} aria-hidden="true" className="row-icon" />
      <span className="row-main">
        <span className="row-title">
          {item.source} · {countOf(item.files, FILES)}
        </span>
        <span className="row-caption path" title={item.path}>
          {item.path}
        </span>
      </span>
      <span className="figures">
        <Figure value={formatSize(item.size)} label="размер" />
        <Figure value={ageLabel(item.modifiedMs, now)} label="изменена" />
      </span>
    </li>
  );
}

// Unfinished phone downloads still waiting in staging folders.
export function StagingTab({ items, error, loading }: StagingTabProps) {
  if (error) return <EmptyState title="Временные файлы не открылись" text={error} />;
  if (items.length === 0) {
    return loading ? (
      <EmptyState title="Проверяю временные файлы" text="Смотрю папки незавершённых переносов с телефонов." />
    ) : (
      <EmptyState title="Временных файлов нет" text="Нет незавершённых переносов." />
    );
  }
  const now = Date.now();
  return (
    <ul className="list" aria-label="Временные файлы">
      {items.map((item) => (
        <StagingRow key={item.path} item={item} now={now} />
      ))}
    </ul>
  );
}
