// How a staging folder's time reads: day, month, hour and minute, two digits each.
export function stagingTimeLabel(modifiedMs: number | null | undefined): string {
  if (!modifiedMs) return "-";
  return new Date(modifiedMs).toLocaleString("ru-RU", {
    day: "2-digit",
    month: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
  });
}
