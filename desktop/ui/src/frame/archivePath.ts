// What the folder fields show when they are empty, in the form of the system's own paths
// (told by the default archive folder the shell names).
export const ARCHIVE_PLACEHOLDER_FALLBACK = "/home/…/Pictures/Сорвена";

export function archivePlaceholder(defaultArchivePath: string): string {
  return defaultArchivePath || ARCHIVE_PLACEHOLDER_FALLBACK;
}

export function sourcePlaceholder(defaultArchivePath: string): string {
  if (/^[A-Za-z]:[\\/]/.test(defaultArchivePath)) return "C:\\Users\\…\\Фото";
  if (defaultArchivePath.startsWith("/Users/")) return "/Users/…/Фото";
  return "/home/…/Фото";
}
