// The page's own size and duration labels. The backend prints its sizes in its own format;
// these are for what the page computes itself (progress, staging folders, update downloads).

const SIZE_UNITS = ["Б", "КБ", "МБ", "ГБ", "ТБ"] as const;

// Rounds to one decimal, halves up (1.25 -> 1.3), without binary floating-point surprises.
function oneDecimal(value: number): string {
  return (Math.floor(value * 10 + 0.5 + 1e-9) / 10).toFixed(1);
}

// "0 Б" for zero, negative or non-finite values; otherwise the largest unit the value reaches,
// one decimal below 10 of that unit (never for bytes): 1536 -> "1.5 КБ", 15360 -> "15 КБ".
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 Б";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const number = value >= 10 || unit === 0 ? String(Math.floor(value + 0.5)) : oneDecimal(value);
  return `${number} ${SIZE_UNITS[unit]}`;
}

// "-" for zero, negative or non-finite values; otherwise whole seconds (halves up) as
// "1 ч 5 мин", "3 мин 20 с" or "42 с".
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "-";
  const total = Math.floor(seconds + 0.5);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  if (hours > 0) return `${hours} ч ${minutes} мин`;
  if (minutes > 0) return `${minutes} мин ${rest} с`;
  return `${rest} с`;
}
