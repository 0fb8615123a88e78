// What the archive screen derives from the listing: the years and months in period order, the
// filters, and the small labels of one item. Plain functions over ArchiveMediaItem.
import type { ArchiveMediaItem } from "../bridge";
import { GENITIVE_MONTHS } from "../model/dates";

export type KindFilter = "all" | "photo" | "video";

export const PAGE_SIZE = 48;
export const BATCH_SIZE = 4;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.25;

const russian = new Intl.Collator("ru");

// The archive's month folders, in calendar order.
export const MONTH_NAMES = [
  "Январь",
  "Февраль",
  "Март",
  "Апрель",
  "Май",
  "Июнь",
  "Июль",
  "Август",
  "Сентябрь",
  "Октябрь",
  "Ноябрь",
  "Декабрь",
] as const;

// Distinct non-empty values, newest first: years by the Russian comparison of texts, reversed.
export function periodOrder(values: Iterable<string>): string[] {
  const distinct = Array.from(new Set(Array.from(values).filter((value) => value !== "")));
  return distinct.sort((a, b) => russian.compare(b, a));
}

// Distinct month folder names, newest first in calendar order (Декабрь … Январь); a folder
// that is no month name follows them, in word order.
export function monthOrder(values: Iterable<string>): string[] {
  const calendar = (name: string) => MONTH_NAMES.indexOf(name as (typeof MONTH_NAMES)[number]);
  return Array.from(new Set(Array.from(values).filter((value) => value !== ""))).sort((a, b) => {
    const [left, right] = [calendar(a), calendar(b)];
    if (left >= 0 && right >= 0) return right - left;
    if (left >= 0 || right >= 0) return left >= 0 ? -1 : 1;
    return russian.compare(a, b);
  });
}

export function yearsOf(items: ArchiveMediaItem[]): string[] {
  return periodOrder(items.map((item) => item.year));
}

export function monthsOf(yearItems: ArchiveMediaItem[]): string[] {
  return monthOrder(yearItems.map((item) => item.month));
}

// The month names as "в мае", for the empty filter's sentence.
const PREPOSITIONAL_MONTHS = [
  "январе",
  "феврале",
  "марте",
  "апреле",
  "мае",
  "июне",
  "июле",
  "августе",
  "сентябре",
  "октябре",
  "ноябре",
  "декабре",
];

// What an empty filter says: "В мае 2024 видео нет", "В 2024 году фото нет".
export function emptyFilterText(year: string, month: string, kind: KindFilter): string {
  const what = kind === "video" ? "видео" : kind === "photo" ? "фото" : "файлов";
  const index = MONTH_NAMES.indexOf(month as (typeof MONTH_NAMES)[number]);
  const when =
    month === "all" ? `В ${year} году` : index >= 0 ? `В ${PREPOSITIONAL_MONTHS[index]} ${year}` : `В папке «${month}» ${year}`;
  return `${when} ${what} нет`;
}

export function filterItems(items: ArchiveMediaItem[], month: string, kind: KindFilter): ArchiveMediaItem[] {
  return items.filter((item) => (month === "all" || item.month === month) && (kind === "all" || item.kind === kind));
}

const DIRECT_VIEW = [".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"];

// A photo the web view shows from its own file; other photos (TIFF, DNG, HEIC) need a preview.
export function isDirectView(item: ArchiveMediaItem): boolean {
  const name = item.name.toLowerCase();
  return item.kind === "photo" && DIRECT_VIEW.some((extension) => name.endsWith(extension));
}

// The first non-empty of day, month and year.
function periodLabel(item: ArchiveMediaItem): string {
  return item.day || item.month || item.year;
}

export function tileCaption(item: ArchiveMediaItem): string {
  if (item.kind === "video") return "Видео";
  return periodLabel(item) || "Фото";
}

// The open item's day in words ("20 июля 2024"), its folder's name when that is no day.
export function dateLabel(item: ArchiveMediaItem): string {
  return periodLabel(item) ? dayHeading(item) : "Дата не распознана";
}


// The heading of a day in the grid: "17 мая 2024" for the import's day folders, the folder
// name itself for anything else, "Без даты" when the item has no period at all.
export function dayHeading(item: ArchiveMediaItem): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(item.day);
  if (match) {
    const month = Number(match[2]);
    const day = Number(match[3]);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return `${day} ${GENITIVE_MONTHS[month - 1]} ${match[1]}`;
  }
  return periodLabel(item) || "Без даты";
}

// Shown items in runs of the same day, in list order (the shell sorts by day already).
export interface DayGroup {
  key: string;
  heading: string;
  items: ArchiveMediaItem[];
}

export function groupByDay(items: ArchiveMediaItem[]): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const item of items) {
    const heading = dayHeading(item);
    const last = groups[groups.length - 1];
    if (last && last.heading === heading) {
      last.items.push(item);
    } else {
      groups.push({ key: `${groups.length}:${heading}`, heading, items: [item] });
    }
  }
  return groups;
}

export function clampZoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(zoom / ZOOM_STEP) * ZOOM_STEP));
}
