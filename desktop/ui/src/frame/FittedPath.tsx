import { useRef } from "react";

import { useFittedPath } from "./useFittedPath";

// A folder path on one line: its start and end, "…" in the middle where it does not fit.
export function FittedPath({ path, className = "" }: { path: string; className?: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  const shown = useFittedPath(ref, path);
  return (
    <span ref={ref} className={`fitted-path ${className}`.trim()} title={path}>
      {shown}
    </span>
  );
}
