import type { Frame } from "../frame/useFrame";
import type { TourTarget } from "../tour/tourSteps";

interface ImportScreenProps {
  frame: Frame;
  highlight: TourTarget | null;
}

// The import section: the setup panel and the activity panel.
export function ImportScreen({ frame, highlight }: ImportScreenProps) {
  const ring = (target: TourTarget) => (highlight === target ? "tour-highlight" : "");
  return (
    <div className="import-screen">
      <section className="card setup-panel" aria-label="Настройки импорта">
        <div className={`source-cards ${ring("source")}`} data-tour="source" />
        <div className={`field ${ring("archive-folder")}`} data-tour="archive-folder">
          <input
            className="input"
            aria-label="Архив"
            data-testid="archive-path"
            title={frame.archivePath}
            value={frame.archivePath}
            onChange={(event) => frame.setArchivePath(event.target.value)}
          />
        </div>
      </section>
      <section className={`card activity-panel ${ring("progress")}`} aria-label="Ход импорта" data-tour="progress" />
    </div>
  );
}
