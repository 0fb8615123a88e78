interface ProgressBarProps {
  percent: number;
  // No percent is known yet: a sliding bar instead of a filled one.
  indeterminate: boolean;
  label?: string;
}

export function ProgressBar({ percent, indeterminate, label = "Прогресс импорта" }: ProgressBarProps) {
  const value = Math.max(0, Math.min(100, Number.isFinite(percent) ? percent : 0));
  return (
    <div className="progress-row">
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
      <span className="progress-percent" data-testid="progress-percent">
        {indeterminate ? "…" : `${Math.floor(value)}%`}
      </span>
    </div>
  );
}
