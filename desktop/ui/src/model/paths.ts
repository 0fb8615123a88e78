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

// A long path shortened for a narrow field: "/.../Сорвена", "D:\...\Сорвена". Paths of one or
// two components are shown as they are.
export function shortenPath(path: string): string {
  const trimmed = path.trim();
  if (!trimmed) return "";
  const pieces = trimmed.split(/[\\/]+/).filter((part) => part !== "");
  if (pieces.length <= 2) return trimmed;
  const last = pieces[pieces.length - 1];
  const drive = /^([A-Za-z]:)/.exec(trimmed);
  return drive ? `${drive[1]}\\...\\${last}` : `/.../${last}`;
}
