import { useRef, useState, type InputHTMLAttributes } from "react";

import { useFittedPath } from "./useFittedPath";

type PathFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "onFocus" | "onBlur"> & {
  path: string;
  onPathChange(path: string): void;
};

// A folder typed in by hand: while it has the focus it holds the whole path; otherwise it shows
// as much of the path's start and end as fits, "…" in the middle, and the whole path as tooltip.
export function PathField({ path, onPathChange, className = "input", ...input }: PathFieldProps) {
  const field = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  const fitted = useFittedPath(field, path);
  return (
    <input
      {...input}
      ref={field}
      className={className}
      title={path}
      value={focused ? path : fitted}
      spellCheck={false}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      onChange={(event) => onPathChange(event.target.value)}
    />
  );
}
