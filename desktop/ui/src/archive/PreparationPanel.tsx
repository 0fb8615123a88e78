import { ProgressTrack } from "../import/ProgressBar";
import type { PreparationState } from "./useYearPreparation";

// Shown in the grid's place while the year's thumbnails are being made: what is happening, how
// far it is, and a bar.
export function PreparationPanel({ state }: { state: PreparationState }) {
  const percent = Math.round((state.ready / Math.max(state.total, 1)) * 100);
  return (
    <div className="card preparation-panel" role="status" aria-live="polite">
      <div className="preparation-head">
        <span className="spinner" aria-hidden="true" />
        <span className="preparation-title">
          {state.status === "queued" ? "Год в очереди" : "Готовлю к показу ваши файлы"}
        </span>
        <span className="preparation-count">
          {state.ready} из {state.total}
        </span>
      </div>
      <ProgressTrack percent={percent} label="Прогресс подготовки раздела" />
    </div>
  );
}
