import { CircleCheck, FolderSearch, Info } from "lucide-react";

import { FittedPath } from "../frame/FittedPath";
import type { SummaryCard } from "../model/runSummary";

interface RunSummaryCardProps {
  summary: SummaryCard;
  archivePath: string;
  onOpenArchive(): void;
}

// The end of a successful run, in place of the progress: the result in one line, the figures
// that matter, and the archive folder with «Открыть».
export function RunSummaryCard({ summary, archivePath, onOpenArchive }: RunSummaryCardProps) {
  const Icon = summary.tone === "done" ? CircleCheck : summary.tone === "empty" ? FolderSearch : Info;
  return (
    <div className={`summary-card tone-${summary.tone}`} role="status" data-testid="run-summary">
      <Icon size={28} aria-hidden="true" className="summary-icon" />
      <div className="summary-body">
        <h3 className="summary-title">{summary.title}</h3>
        {summary.figures && <p className="summary-figures">{summary.figures}</p>}
        {summary.undated && <p className="summary-undated">{summary.undated}</p>}
        <div className="summary-archive">
          <FittedPath className="summary-path" path={archivePath} />
          <button type="button" className="button" onClick={onOpenArchive}>
            Открыть
          </button>
        </div>
      </div>
    </div>
  );
}
