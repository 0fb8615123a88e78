// Russian plural forms: "1 файл", "2 файла", "5 файлов", "11 файлов", "21 файл".

// The three forms of a word: for one, for a few (2–4) and for many.
export type PluralForms = readonly [one: string, few: string, many: string];

export function pluralForm(count: number, forms: PluralForms): string {
  const n = Math.abs(Math.trunc(count)) % 100;
  const last = n % 10;
  if (n >= 11 && n <= 14) return forms[2];
  if (last === 1) return forms[0];
  if (last >= 2 && last <= 4) return forms[1];
  return forms[2];
}

// The count with its word: "3 файла".
export function countOf(count: number, forms: PluralForms): string {
  return `${count} ${pluralForm(count, forms)}`;
}

export const FILES: PluralForms = ["файл", "файла", "файлов"];
export const PHOTOS_AND_VIDEOS: PluralForms = ["фото или видео", "фото или видео", "фото и видео"];
export const FOLDERS: PluralForms = ["папка", "папки", "папок"];
export const MINUTES: PluralForms = ["минуту", "минуты", "минут"];
export const HOURS: PluralForms = ["час", "часа", "часов"];
export const DAYS: PluralForms = ["день", "дня", "дней"];
export const IMPORTS: PluralForms = ["импорт", "импорта", "импортов"];
