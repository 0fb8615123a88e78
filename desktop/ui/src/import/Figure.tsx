// One figure of a list row: the value over its small label (0 for a count the answer left out).
export function Figure({ value, label }: { value: number | string; label: string }) {
  return (
    <span className="figure">
      <span className="figure-value">{value ?? 0}</span>
      <span className="figure-label">{label}</span>
    </span>
  );
}
