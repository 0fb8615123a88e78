// Dates as the page writes them in Russian: "19 декабря 2026, 10:35" for a moment, "3 часа
// назад" for an age.
import { countOf, DAYS, HOURS, MINUTES } from "./plural";

export const GENITIVE_MONTHS = [
  "января",
  "февраля",
  "марта",
  "апреля",
  "мая",
  "июня",
  "июля",
  "августа",
  "сентября",
  "октября",
  "ноября",
  "декабря",
] as const;

const STAMP = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}))?/;

// A journal time ("2026-12-19T10:35:12", "2026-12-19 10:35:12", with or without seconds) as
// "19 декабря 2026, 10:35"; a text that is no such time is shown as it is, "-" when empty.
export function russianDateTime(stamp: string | null | undefined): string {
  if (!stamp) return "-";
  const match = STAMP.exec(stamp.trim());
  if (!match) return stamp;
  const month = Number(match[2]);
  if (month < 1 || month > 12) return stamp;
  const day = `${Number(match[3])} ${GENITIVE_MONTHS[month - 1]} ${match[1]}`;
  return match[4] === undefined ? day : `${day}, ${match[4]}:${match[5]}`;
}

// How long ago a moment was: "только что", "5 минут назад", "2 часа назад", "3 дня назад".
export function ageLabel(thenMs: number | null | undefined, nowMs: number): string {
  if (!thenMs || !Number.isFinite(thenMs)) return "время неизвестно";
  const minutes = Math.floor(Math.max(nowMs - thenMs, 0) / 60000);
  if (minutes < 1) return "только что";
  if (minutes < 60) return `${countOf(minutes, MINUTES)} назад`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${countOf(hours, HOURS)} назад`;
  return `${countOf(Math.floor(hours / 24), DAYS)} назад`;
}
