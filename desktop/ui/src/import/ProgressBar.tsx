interface ProgressTrackProps {
  // 0 to 100; anything else is clamped, and a value that is not a number counts as 0.
  percent: number;
  // No percent is known yet: a sliding bar instead of a filled one.
  indeterminate?: boolean;
  label: string;
}

// The bar alone, for a panel that says how far it is in words of its own.
export function ProgressTrack({ percent, indeterminate = false, label }: ProgressTrackProps) {
  const value = clampPercent(percent);
  return (
    <div
      className={indeterminate ? "progress-track indeterminate" : "progress-track"}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={indeterminate ? undefined : Math.round(value)}
    >
      <div className="progress-fill" style={indeterminate ? undefined : { width: `${value}%` }} />
    </div>
  );
}

interface ProgressBarProps {
  percent: number;
  indeterminate: boolean;
  label?: string;
}

// The bar with its percent beside it.
export function ProgressBar({ percent, indeterminate, label = "Прогресс импорта" }: ProgressBarProps) {
  return (
    <div className="progress-row">
      <ProgressTrack percent={percent} indeterminate={indeterminate} label={label} />
      <span className="progress-percent" data-testid="progress-percent">
        {indeterminate ? "…" : `${Math.floor(clampPercent(percent))}%`}
      </span>
    </div>
  );
}

function clampPercent(percent: number): number {
  return Math.max(0, Math.min(100, Number.isFinite(percent) ? percent : 0));
}
