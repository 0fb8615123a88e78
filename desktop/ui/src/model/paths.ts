// Paths as the page shows and compares them. Paths come from Linux, macOS or Windows alike, so
// backslashes count as separators everywhere.

function parts(path: string): string[] {
  return path.replace(/\\/g, "/").split("/").filter((part) => part !== "");
}

// The last component of a path, or "файл" when it has none.
export function lastPathPart(path: string): string {
  return parts(path).at(-1) ?? "файл";
}

// Whether two paths name the same folder: trimmed, separators unified, trailing separators
// dropped and letter case ignored.
export function sameFolder(a: string, b: string): boolean {
  const normal = (path: string) => path.trim().replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
  return normal(a) === normal(b);
}

// A path that must fit in `maxChars` characters: as much of its start and its end as fits, with
// "…" in the middle. The end is what tells folders apart, so the last component stays whole
// whenever it fits, and the end gets at least half of the room.
export function middleEllipsis(path: string, maxChars: number): string {
  const chars = Array.from(path);
  if (chars.length <= maxChars) return path;
  if (maxChars <= 1) return "…";
  const budget = maxChars - 1;
  const isSeparator = (char: string) => char === "/" || char === "\\";
  let end = chars.length;
  while (end > 0 && isSeparator(chars[end - 1])) end -= 1;
  let start = end;
  while (start > 0 && !isSeparator(chars[start - 1])) start -= 1;
  // The last component with the separator before it.
  const last = chars.length - Math.max(start - 1, 0);
  const tail = Math.min(budget, Math.max(last, Math.ceil(budget / 2)));
  const head = budget - tail;
  return chars.slice(0, head).join("") + "…" + chars.slice(chars.length - tail).join("");
}
