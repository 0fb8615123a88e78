// What an archive path field shows when it is empty.
export const ARCHIVE_PLACEHOLDER_FALLBACK = "C:\\Users\\...\\Pictures\\Сорвена";

export function archivePlaceholder(defaultArchivePath: string): string {
  return defaultArchivePath || ARCHIVE_PLACEHOLDER_FALLBACK;
}
