// Where a file's capture date came from, as the viewer and the inspector say it, from the
// date-source label the journal stores (the shell's file_info answer).

export interface FileInfo {
  archive_path: string;
  capture_time: string;
  date_source: string;
  size: number;
  session_id: number;
  source_path: string;
  imported_at: string;
}

const DATE_SOURCES: Readonly<Record<string, string>> = {
  exif_datetime_original: "Дата съёмки из EXIF",
  exif_create_date: "Дата съёмки из EXIF",
  xmp_datetime_original: "Дата съёмки из XMP",
  xmp_create_date: "Дата съёмки из XMP",
  photoshop_date_created: "Дата съёмки из XMP",
  quicktime_creationdate: "Дата съёмки из видео",
  quicktime_mvhd: "Дата записи видео",
  xmp_sidecar: "Дата из файла XMP",
  takeout_json: "Дата из Google Takeout",
  file_name: "Дата из имени файла",
  filesystem_mtime: "Дата изменения файла: может быть неточной",
  sips_creation: "Дата съёмки из метаданных",
  kMDItemEXIFDateTimeOriginal: "Дата съёмки из EXIF",
  kMDItemContentCreationDate: "Дата создания из метаданных",
  kMDItemFSCreationDate: "Дата создания файла: может быть неточной",
};

// Files the journal does not know (copied in by hand, or from before the journal) are dated
// by the folder they lie in.
export const UNKNOWN_TO_JOURNAL = "Дата по папке архива";

export function dateSourceLabel(info: FileInfo | null): string {
  if (!info) return UNKNOWN_TO_JOURNAL;
  return Object.hasOwn(DATE_SOURCES, info.date_source) ? DATE_SOURCES[info.date_source] : "Дата съёмки из метаданных";
}

// Parses the shell's file_info answer: null for "null" (not in the journal); throws a Russian
// text for anything else that is not one file's record.
export function parseFileInfo(text: string): FileInfo | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw "Сведения о файле не читаются.";
  }
  if (value === null) return null;
  if (typeof value !== "object" || Array.isArray(value) || typeof (value as FileInfo).date_source !== "string") {
    throw "Сведения о файле не читаются.";
  }
  return value as FileInfo;
}
